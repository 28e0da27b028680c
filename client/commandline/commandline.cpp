#include "client/commandline/commandline.hpp"

#include "client/commandline/host_port.hpp"

#include <cstdlib>
#include <ctime>
#include <iostream>

#include "support/flags/flags.hpp"
#include "support/textfmt/textfmt.hpp"

namespace commandline {

namespace {

// The build target, as words like darwin and amd64; set by the build.
constexpr const char* kTargetOS = VANTROSA_TARGET_OS;
constexpr const char* kTargetArch = VANTROSA_TARGET_ARCH;

std::vector<std::string> afterProgram(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  return {args.begin() + 1, args.end()};
}

int currentLocalYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace

std::string usageHeader(const std::string& program, const std::string& buildNumber, int currentYear) {
  return fmt::format(
      "Brindlex Vantrosa Client, {}-{}, Build#: {}\n"
      "Copyright (c) 2019-{} Brindlex. All rights reserved.\n"
      "\n"
      "Usage: {} [options] host_port\n"
      "options:\n",
      kTargetOS, kTargetArch, buildNumber, currentYear, textfmt::baseName(program));
}

SplitArguments splitArguments(const std::vector<std::string>& args) {
  SplitArguments split;
  if (args.empty()) return split;
  split.logArgs.push_back(args[0]);
  split.clientArgs.push_back(args[0]);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!word.starts_with("-")) {
      split.logArgs.push_back(word);
      split.clientArgs.push_back(word);
      continue;
    }
    const auto nameStart = word.find_first_not_of('-');
    std::string name = nameStart == std::string::npos ? std::string() : word.substr(nameStart);
    name = name.substr(0, name.find('='));
    std::vector<std::string>& target = name.starts_with("bxlog.") ? split.logArgs : split.clientArgs;
    target.push_back(word);
    // The next word goes along whatever the flag's kind: the split cannot
    // know which flags take a value.
    if (i + 1 < args.size() && !args[i + 1].starts_with("-")) {
      target.push_back(args[i + 1]);
      ++i;
    }
  }
  return split;
}

SplitArguments CLI::splitLogArgs() const { return splitArguments(flags::ProcessArguments()); }

std::expected<Options, Exit> CLI::tryParse(const std::vector<std::string>& args) const {
  std::ostream& out = outStream != nullptr ? *outStream : std::cout;
  const std::string program = args.empty() ? std::string() : args[0];

  flags::FlagSet clientFlags(program, flags::ErrorHandling::ExitOnError);
  clientFlags.SetOutput(out);
  bool* useSSL = clientFlags.Bool("useSSL", true, "use secure connection");
  bool* fetch = clientFlags.Bool("fetch", false, "fetch printer list from server and write to file");
  clientFlags.SetUsage([&] {
    out << usageHeader(program, buildNumber, currentLocalYear());
    clientFlags.PrintDefaults();
  });

  const SplitArguments split = splitLogArgs();

  const flags::ParseResult clientResult = clientFlags.Parse(afterProgram(split.clientArgs));
  if (clientResult.exitStatus) return std::unexpected(Exit{*clientResult.exitStatus});

  // The shared set reads the process's arguments (its usage names the
  // program from them): they are the log arguments while it parses.
  std::vector<std::string>& processArgs = flags::ProcessArguments();
  std::vector<std::string> fullArgs = std::move(processArgs);
  processArgs = split.logArgs;
  const flags::ParseResult logResult = flags::CommandLine().Parse(afterProgram(split.logArgs));
  processArgs = std::move(fullArgs);
  if (logResult.exitStatus) return std::unexpected(Exit{*logResult.exitStatus});

  auto [host, port] = splitCommandLineHostPort(clientFlags.Arg(0));
  return Options{std::move(host), std::move(port), *useSSL, *fetch};
}

Options CLI::Parse(const std::vector<std::string>& args) const {
  auto options = tryParse(args);
  if (!options) {
    std::cout.flush();
    std::cerr.flush();
    std::exit(options.error().status);
  }
  return *options;
}

}  // namespace commandline
