// Fuzzes the reading of the host facts that `uname -m` and `sw_vers` print.
// The input is the two outputs, separated by the first NUL byte.
//
// Besides not crashing, the match of the OS information must be the one the
// pattern it implements gives: short inputs are checked against std::regex
// (a backtracking matcher with the same leftmost, greedy priorities).

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "support/osutils/version/version.hpp"

namespace {

// Longer texts could exhaust std::regex's recursion, which is not what is
// under test.
constexpr std::size_t kMaxCheckedLength = 256;

std::optional<std::array<std::string, 3>> matchByRegex(const std::string& text) {
  // \s of the implemented pattern is tab, LF, FF, CR and space; (?s) makes
  // "." match line feeds too.
  static const std::regex pattern(
      "ProductName:[\\t\\n\\f\\r ]+([^\\n]+)[\\s\\S]*ProductVersion:[\\t\\n\\f\\r ]+([^\\n]+)[\\s\\S]*"
      "BuildVersion:[\\t\\n\\f\\r ]+([^\\n]+)");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return std::nullopt;
  return std::array<std::string, 3>{match[1].str(), match[2].str(), match[3].str()};
}

// Prints the two commands' outputs as the real programs would.
class CannedExecutor final : public version::Executor {
 public:
  CannedExecutor(executil::Buffer& output, std::string_view uname, std::string_view swVers)
      : output_(output), uname_(uname), swVers_(swVers) {}

  errors::Status Run(const std::string& program, const std::vector<std::string>&) override {
    output_.Reset();
    return output_.write(program == "uname" ? uname_ : swVers_);
  }

 private:
  executil::Buffer& output_;
  std::string_view uname_;
  std::string_view swVers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view uname = split == std::string_view::npos ? std::string_view{} : input.substr(0, split);
  const std::string_view swVers = split == std::string_view::npos ? input : input.substr(split + 1);

  const auto matched = version::matchOSInformation(swVers);
  if (swVers.size() <= kMaxCheckedLength && matched != matchByRegex(std::string(swVers))) std::abort();

  const auto facts = version::info([&](executil::Buffer& output) -> std::unique_ptr<version::Executor> {
    return std::make_unique<CannedExecutor>(output, uname, swVers);
  });
  if (facts.has_value() != matched.has_value()) std::abort();
  if (facts) (void)version::osName(facts->Name, facts->Number);  // any name will do; a crash will not
  return 0;
}
