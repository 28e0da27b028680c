// Fuzzes the client's command line: the sorting of the arguments into the
// log flags and the client's own, host_port, and the whole parse. The input
// is the arguments after the program path, separated by NUL bytes.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "client/commandline/commandline.hpp"
#include "client/commandline/host_port.hpp"
#include "support/flags/flags.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"print-setup-client"};
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (true) {
    const std::size_t end = input.find('\0');
    args.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }

  // Every argument lands in at least one of the two lists, each of which
  // starts with the program.
  const commandline::SplitArguments split = commandline::splitArguments(args);
  if (split.logArgs.size() + split.clientArgs.size() < args.size() + 1 || split.logArgs.size() > args.size() ||
      split.clientArgs.size() > args.size() || split.logArgs.front() != args.front() ||
      split.clientArgs.front() != args.front()) {
    std::abort();
  }

  for (const std::string& word : args) {
    const auto [host, port] = commandline::splitCommandLineHostPort(word);
    if (port.find('_') != std::string::npos) std::abort();
  }

  std::ostringstream out;
  flags::ProcessArguments() = args;
  flags::CommandLine().SetOutput(out);
  const commandline::CLI cli{.buildNumber = "0", .outStream = &out};
  const auto options = cli.tryParse(args);
  if (!options && options.error().status != 0 && options.error().status != 2) std::abort();

  // The process-wide state would keep this input's words until the next
  // input; freed now, every run frees what it allocates, which spares the
  // fuzzer a leak search after each run.
  std::vector<std::string>().swap(flags::ProcessArguments());
  (void)flags::CommandLine().Parse({});  // run for the freeing, not for an outcome
  return 0;
}
