// Fuzzes the flag parser with arbitrary argument lists: the input is the
// arguments, separated by NUL bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/flags/flags.hpp"

namespace {

std::vector<std::string> splitAtNul(std::string_view input) {
  std::vector<std::string> words;
  while (true) {
    const std::size_t end = input.find('\0');
    words.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) return words;
    input.remove_prefix(end + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = splitAtNul({reinterpret_cast<const char*>(data), size});

  for (const auto handling : {flags::ErrorHandling::ContinueOnError, flags::ErrorHandling::ExitOnError}) {
    std::ostringstream out;
    flags::FlagSet set("fuzz", handling);
    set.SetOutput(out);
    set.Bool("v", false, "a switch");
    set.Bool("useSSL", true, "another switch");
    set.String("bxlog.level", "info", "a text");
    set.String("o", "", "another text");

    const flags::ParseResult result = set.Parse(arguments);
    if (handling == flags::ErrorHandling::ContinueOnError && result.exitStatus) std::abort();
    if (handling == flags::ErrorHandling::ExitOnError && result.status.has_value() == result.exitStatus.has_value()) {
      std::abort();
    }
    // What is left after the flags is the end of the argument list.
    const auto& left = set.Args();
    if (left.size() > arguments.size() || !std::equal(left.rbegin(), left.rend(), arguments.rbegin())) std::abort();
  }
  // Any outcome will do; a crash will not.
  for (const std::string& word : arguments) (void)flags::parseBool(word);
  return 0;
}
