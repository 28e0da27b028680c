#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/steps.hpp"

// The launcher's command line and its modes: the window, and those without
// one (--list, --all, --printer, --sync, --remove, --remove-all).
namespace launcher {

struct Request;
using ModeRun = int (*)(Steps& steps, const Request& request);

struct Mode {
  std::string_view option;      // the switch; empty for the window
  bool takesNames = false;              // the switch is followed by a printer's name
  bool asksPrintServer = false;         // it runs the fetch run (--http, host_port)
  bool needsCupsAdministrator = false;  // root or a CUPS administrator only, unless it only plans
  bool takesReplace = false;            // --replace hands it a queue that this product did not make
  bool takesDryRun = false;             // --dry-run prints its plan instead of changing queues
  bool takesJson = false;               // --json prints one JSON document instead of lines
  ModeRun run = nullptr;
};

// The modes, the window first.
std::span<const Mode> modes();

struct Request {
  const Mode* mode = nullptr;
  std::vector<std::string> names;          // of --printer or --remove
  std::vector<std::string> replaceQueues;  // of --replace
  std::vector<std::string> fetchOptions;   // the fetch run's, after -fetch
  std::optional<std::string> hostPort;     // as given, before it is read as the client's host_port
  bool dryRun = false;
  bool json = false;
};

// A command line read: the request, or what to print and the status to end
// with (--help, --version, a usage error).
struct CommandLine {
  std::optional<Request> request;
  std::string out;
  std::string err;
  int status = 0;
};

inline constexpr int usageStatus = 64;

CommandLine readCommandLine(const std::vector<std::string>& args, std::string_view version);

// Runs the request's mode, after what every mode checks first: root gets no
// window, no mode without one waits for a click, and rights and programs are
// there. Gives the launcher's exit status.
int run(Steps& steps, const Request& request);

}  // namespace launcher
