/*
 * Turns install steps into tab-separated lines and back, and reads a stream of them from a
 * descriptor. Bytes pass from read through LineSplitter, which joins them into whole lines, to
 * readInstallStepLine, which drops malformed ones, and then to the caller's callback. Writer and
 * reader share one table of kind words, so they agree on the spelling.
 */
#include "support/handoff/install_progress.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <vector>

#include "support/textfmt/textfmt.hpp"

namespace handoff {
namespace {

constexpr std::array<std::pair<InstallStep::Kind, std::string_view>, 3> kindWords{{
    {InstallStep::Kind::Starting, "starting"},
    {InstallStep::Kind::Installed, "installed"},
    {InstallStep::Kind::Failed, "failed"},
}};

// A count of printers: decimal digits only, no sign, no leading zero.
std::optional<std::size_t> readCount(std::string_view text) {
  // Nine digits give at most 999999999, which fits even a 32-bit size_t. Refusing a leading zero
  // also rules out 0 itself.
  if (text.empty() || text.size() > 9 || text.front() == '0') return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so "12x" parses as 12 and is caught only by the end
  // check.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty fields are kept: a Starting line ends in a tab and still yields five parts. The parts are
// views into the caller's line.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t tab = line.find('\t');
    parts.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return parts;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace

std::string installStepLine(const InstallStep& step) {
  std::string line;
  for (const auto& [kind, word] : kindWords) {
    if (kind == step.kind) line = word;
  }
  line += '\t' + std::to_string(step.number) + '\t' + std::to_string(step.total) + '\t';
  textfmt::appendControlEscaped(line, step.printer);
  line += '\t';
  textfmt::appendControlEscaped(line, step.detail);
  line += '\n';
  return line;
}

std::optional<InstallStep> readInstallStepLine(std::string_view line) {
  const std::vector<std::string_view> parts = fields(line);
  if (parts.size() != 5) return std::nullopt;
  InstallStep step;
  bool known = false;
  for (const auto& [kind, word] : kindWords) {
    if (word == parts[0]) {
      step.kind = kind;
      known = true;
    }
  }
  const std::optional<std::size_t> number = readCount(parts[1]);
  const std::optional<std::size_t> total = readCount(parts[2]);
  if (!known || !number || !total || *number > *total) return std::nullopt;
  for (const std::string_view text : {parts[3], parts[4]}) {
    if (textfmt::findControlCharacter(text) != std::string_view::npos) return std::nullopt;
  }
  // Detail must be empty for Starting and non-empty for the other kinds; the comparison refuses
  // both mismatches.
  if (parts[3].empty() || (step.kind == InstallStep::Kind::Starting) != parts[4].empty()) return std::nullopt;
  step.number = *number;
  step.total = *total;
  step.printer = parts[3];
  step.detail = parts[4];
  return step;
}

void LineSplitter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // Exactly maxInstallStepLine bytes still pass. One more sets overlong_, which holds until the
    // newline so that the line's tail is not taken for a new line.
    if (!overlong_ && pending_.size() + piece.size() <= maxInstallStepLine) {
      pending_ += piece;
    } else {
      overlong_ = true;
      pending_.clear();
    }
    // An unfinished piece waits in pending_ for the next feed; without a newline it is never
    // handed on.
    if (end == std::string_view::npos) return;
    if (!overlong_) onLine_(pending_);
    pending_.clear();
    overlong_ = false;
    bytes.remove_prefix(end + 1);
  }
}

errors::Status readInstallSteps(int fd, const std::function<void(const InstallStep&)>& onStep) {
  LineSplitter lines([&](std::string_view line) {
    if (const std::optional<InstallStep> step = readInstallStepLine(line)) onStep(*step);
  });
  std::array<char, 4096> buffer{};
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) return {};
    if (got < 0) {
      // A signal interrupted the read before any data came, so it is simply repeated.
      if (errno == EINTR) continue;
      return errors::fail(errors::fromErrno("read", "the install run's progress", errno));
    }
    lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace handoff
