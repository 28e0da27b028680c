#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/steps.hpp"

// The launcher's command line and its modes: the window, and those without
// one (--list, --all, --printer, --remove, --remove-all).
namespace launcher {

struct Request;
using ModeRun = int (*)(Steps& steps, const Request& request);

struct Mode {
  std::string_view option;      // the switch; empty for the window
  bool takesNames;              // the switch is followed by a printer's name
  bool asksPrintServer;         // it runs the fetch run (--http, host_port)
  bool needsCupsAdministrator;  // root or a CUPS administrator only
  ModeRun run;
};

// The modes, the window first.
std::span<const Mode> modes();

struct Request {
  const Mode* mode = nullptr;
  std::vector<std::string> names;          // of --printer or --remove
  std::vector<std::string> replaceQueues;  // of --replace
  std::vector<std::string> fetchOptions;   // the fetch run's, after -fetch
  std::optional<std::string> hostPort;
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
