#include "support/osutils/version/version.hpp"

#include <utility>

#include <fmt/format.h>

#include "support/textfmt/whitespace.hpp"

namespace version {
namespace {

struct ReleaseName {
  std::string_view key;  // major.minor
  std::string_view name;
};

constexpr std::array<ReleaseName, 9> macOSReleaseNames{{
    {"10.12", "Sierra"},
    {"10.13", "High Sierra"},
    {"10.14", "Mojave"},
    {"10.15", "Catalina"},
    {"11.0", "Big Sur"},
    {"12.0", "Monterey"},
    {"13.0", "Ventura"},
    {"14.0", "Sonoma"},
    {"15.0", "Sequoia"},
}};


// The executor of this package's commands: an executil::Executor that writes
// both streams into the caller's buffer.
class commandExecutor final : public Executor {
 public:
  explicit commandExecutor(executil::Executor executor) : executor_(std::move(executor)) {}
  errors::Status Run(const std::string& program, const std::vector<std::string>& args) override {
    return executor_.Run(program, args);
  }

 private:
  executil::Executor executor_;
};

std::unique_ptr<Executor> defaultExecutor(executil::Buffer& output) {
  return std::make_unique<commandExecutor>(executil::NewExecutor(
      executil::Output(&output, &output), executil::EnableAutoReset(), executil::ResetLocale()));
}

// The white space of the pattern's \s: tab, line feed, form feed, carriage
// return and space (no vertical tab).
bool isPatternSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A matcher for "Key:\s+([^\n]+)" pieces over one text. The pattern's greedy
// parts prefer, in order, the longest white-space run, then the longest
// value; a piece's value must end at or before `bound` (where the next piece
// of the pattern starts).
class pieceMatcher {
 public:
  explicit pieceMatcher(std::string_view text) : text_(text), lineEnd_(text.size() + 1) {
    lineEnd_[text.size()] = text.size();
    for (std::size_t i = text.size(); i-- > 0;) {
      lineEnd_[i] = text[i] == '\n' ? i : lineEnd_[i + 1];
    }
  }

  struct Value {
    std::size_t begin;
    std::size_t end;
  };

  // The value of the key that starts at `at`, or nullopt when the piece
  // cannot match there within `bound`.
  std::optional<Value> match(std::size_t at, std::string_view key, std::size_t bound) const {
    const std::size_t afterKey = at + key.size();
    std::size_t spaces = 0;
    while (afterKey + spaces < text_.size() && isPatternSpace(text_[afterKey + spaces])) ++spaces;
    // Giving back white space only helps when the character given back can
    // start the value, i.e. is not a line feed; try the longest run first.
    for (std::size_t taken = spaces; taken >= 1; --taken) {
      const std::size_t begin = afterKey + taken;
      if (begin >= bound || begin >= text_.size() || text_[begin] == '\n') continue;
      return Value{begin, std::min(lineEnd_[begin], bound)};
    }
    return std::nullopt;
  }

  // The last position at or before `from` where `key` starts, walking back.
  std::optional<std::size_t> previous(std::string_view key, std::size_t from) const {
    const auto at = text_.rfind(key, from);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
  }

  std::optional<std::size_t> next(std::string_view key, std::size_t from) const {
    const auto at = text_.find(key, from);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
  }

  std::string value(Value v) const { return std::string(text_.substr(v.begin, v.end - v.begin)); }

 private:
  std::string_view text_;
  std::vector<std::size_t> lineEnd_;  // position of the next line feed (or the end)
};

}  // namespace

ExecutorFactory executorFactory = defaultExecutor;

std::optional<std::array<std::string, 3>> matchOSInformation(std::string_view text) {
  constexpr std::string_view nameKey = "ProductName:";
  constexpr std::string_view versionKey = "ProductVersion:";
  constexpr std::string_view buildKey = "BuildVersion:";
  const pieceMatcher pieces(text);
  const std::size_t noBound = text.size();

  // Each greedy ".*" runs to the last place where the rest can still match,
  // so the build is read at the last BuildVersion that can match at all, and
  // the version at the last ProductVersion that can match before it.
  std::optional<std::size_t> buildAt;
  std::optional<pieceMatcher::Value> build;
  for (auto at = pieces.previous(buildKey, std::string_view::npos); at && !build;
       at = *at == 0 ? std::nullopt : pieces.previous(buildKey, *at - 1)) {
    build = pieces.match(*at, buildKey, noBound);
    if (build) buildAt = at;
  }
  if (!build) return std::nullopt;

  std::optional<std::size_t> versionAt;
  std::optional<pieceMatcher::Value> version;
  for (auto at = pieces.previous(versionKey, *buildAt); at && !version;
       at = *at == 0 ? std::nullopt : pieces.previous(versionKey, *at - 1)) {
    version = pieces.match(*at, versionKey, *buildAt);
    if (version) versionAt = at;
  }
  if (!version) return std::nullopt;

  // The match itself starts at the first ProductName that can match.
  std::optional<pieceMatcher::Value> name;
  for (auto at = pieces.next(nameKey, 0); at && !name; at = pieces.next(nameKey, *at + 1)) {
    name = pieces.match(*at, nameKey, *versionAt);
  }
  if (!name) return std::nullopt;

  return std::array<std::string, 3>{pieces.value(*name), pieces.value(*version), pieces.value(*build)};
}

std::string osName(std::string_view productName, std::string_view version) {
  const auto firstDot = version.find('.');
  const std::string_view major = version.substr(0, firstDot);
  std::string_view minor = "0";
  if (major == "10" && firstDot != std::string_view::npos) {
    const std::string_view rest = version.substr(firstDot + 1);
    minor = rest.substr(0, rest.find('.'));
  }
  const std::string key = fmt::format("{}.{}", major, minor);
  for (const auto& release : macOSReleaseNames) {
    if (release.key == key) return fmt::format("{} {}", productName, release.name);
  }
  return fmt::format("{} {}", productName, version);
}

std::string convertArch(std::string_view machine) {
  if (machine == "i386") return "386";
  if (machine == "x86_64") return "amd64";
  return std::string(machine);
}

errors::Result<Data> info(const ExecutorFactory& factory) {
  executil::Buffer output;
  const auto executor = factory(output);

  if (auto ran = executor->Run("uname", {"-m"}); !ran) {
    return errors::fail(errors::wrap("get system information", ran.error()));
  }
  std::string arch = convertArch(textfmt::trimSpace(output.text()));

  if (auto ran = executor->Run("sw_vers", {}); !ran) {
    return errors::fail(errors::wrap("get OS information", ran.error()));
  }
  const auto values = matchOSInformation(output.text());
  if (!values) {
    return errors::fail(fmt::format("no expected OS information found: {}", output.text()));
  }
  const std::string_view productName = textfmt::trimSpace((*values)[0]);
  const std::string_view number = textfmt::trimSpace((*values)[1]);
  const std::string_view build = textfmt::trimSpace((*values)[2]);

  return Data{
      .OS = "darwin",
      .Number = std::string(number),
      .Build = std::string(build),
      .Name = osName(productName, number),
      .Arch = std::move(arch),
      .IsServer = false,
  };
}

}  // namespace version
