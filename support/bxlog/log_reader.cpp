/*
 * Splits a log line into level, message and source by its fixed frame, and walks a whole log for
 * its last error. lastErrorMessage cuts the text at line feeds and hands each piece to parseLine,
 * so a line that does not parse is skipped and does not end the search.
 */
#include "support/bxlog/log_reader.hpp"

#include <array>

namespace bxlog {

std::optional<LoggedLine> parseLine(std::string_view line) {
  constexpr std::string_view sourceStart = R"( {"src":")";
  constexpr std::string_view sourceEnd = R"("})";
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos || !line.ends_with(sourceEnd)) return std::nullopt;
  const std::string_view label = line.substr(0, colon);
  constexpr std::array levels = {Level::Unknown, Level::None, Level::Error, Level::Support, Level::Dev};
  std::optional<Level> level;
  for (const Level candidate : levels) {
    if (String(candidate) == label) level = candidate;
  }
  // The search runs from the end because the message may itself hold a source object.
  const std::size_t source = line.rfind(sourceStart);
  if (!level || source == std::string_view::npos || source < colon + 1) return std::nullopt;
  const std::string_view sourceText =
      line.substr(source + sourceStart.size(), line.size() - sourceEnd.size() - source - sourceStart.size());
  if (sourceText.find_first_of("\"\\") != std::string_view::npos) return std::nullopt;
  const std::size_t messageStart = colon + 2;
  // With one space between label and object, as in ERROR: {"src":"a:1"}, source is 6 and
  // messageStart 7; the subtraction would wrap, so the message is taken as empty.
  const std::string_view message =
      source >= messageStart ? line.substr(messageStart, source - messageStart) : std::string_view{};
  return LoggedLine{*level, std::string(message), std::string(sourceText)};
}

std::optional<std::string> lastErrorMessage(std::string_view log) {
  std::optional<std::string> last;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    const std::string_view line = log.substr(0, end);
    log = end == std::string_view::npos ? std::string_view{} : log.substr(end + 1);
    if (const auto parsed = parseLine(line); parsed && parsed->level == Level::Error) last = parsed->message;
  }
  return last;
}

}  // namespace bxlog
