#pragma once

// Reads back the lines that the logger's default appender writes without a
// timestamp: `LABEL: MESSAGE {"src":"FILE:LINE"}`, the format of bxlog.hpp.
// A program that reads another's log (the launcher reads the client's) takes
// the message from its machine-readable frame rather than guessing at words.

#include <optional>
#include <string>
#include <string_view>

#include "support/bxlog/bxlog.hpp"

namespace bxlog {

struct LoggedLine {
  Level level = Level::Unknown;
  std::string message;
  std::string source;  // "file.cpp:123"
};

// The line's parts, or nothing when `line` (without its line feed) is not a
// line of that format: an unknown label, no source object at its end, or a
// source that the writer would have escaped.
std::optional<LoggedLine> parseLine(std::string_view line);

// The message of the last ERROR line in `log`, a log's whole text; nothing
// when it has none.
std::optional<std::string> lastErrorMessage(std::string_view log);

}  // namespace bxlog
