#pragma once

#include <expected>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

// The client's command line: its own two switches, the logging flags of the
// shared flag set and the positional host_port.
namespace commandline {

// The parsed command line.
struct Options {
  std::string host;  // host_port before its last underscore
  std::string port;  // host_port after its last underscore
  bool useSSL = true;
  bool fetch = false;

  const std::string& Host() const { return host; }
  const std::string& Port() const { return port; }
  bool UseSSL() const { return useSSL; }
  bool FetchPrinters() const { return fetch; }
};

// Parse stopped instead of producing Options: help was asked for (0) or the
// command line was wrong (2). The message and usage text are already written.
struct Exit {
  int status;
};

// The log arguments (for the shared flag set) and the client arguments (for
// the client's own flag set); both start with the program path.
struct SplitArguments {
  std::vector<std::string> logArgs;
  std::vector<std::string> clientArgs;
};

// The parser's configuration.
struct CLI {
  std::string buildNumber;
  // Receives the usage text and the client flag set's error messages.
  std::ostream* outStream = nullptr;

  // Parses `args` (program path first, never empty). Ends the process with
  // status 2 after a command-line error and 0 after a request for help.
  Options Parse(const std::vector<std::string>& args) const;

  // Parse without ending the process: the status it would end with instead.
  std::expected<Options, Exit> tryParse(const std::vector<std::string>& args) const;

  // Sorts the process's argument list (flags::ProcessArguments()) into the
  // log arguments and the client arguments.
  SplitArguments splitLogArgs() const;
};

// Sorts `args` (program path first) as splitLogArgs does.
SplitArguments splitArguments(const std::vector<std::string>& args);

// The lines of the client's usage text before its flag listing.
std::string usageHeader(const std::string& program, const std::string& buildNumber, int currentYear);

}  // namespace commandline

// "%+v" of Options: {host:10.0.0.7 port:9163 useSSL:true fetch:true}.
template <>
struct fmt::formatter<commandline::Options> : fmt::formatter<std::string> {
  template <class Context>
  auto format(const commandline::Options& options, Context& context) const {
    return fmt::formatter<std::string>::format(
        fmt::format("{{host:{} port:{} useSSL:{} fetch:{}}}", options.host, options.port, options.useSSL,
                    options.fetch),
        context);
  }
};
