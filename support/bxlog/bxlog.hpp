#pragma once

// Leveled logger. One line per call: the level label, the message and a JSON
// object naming the calling source file and line, written unbuffered.
//
// Format strings use fmt's syntax ("Fetching printers: {}"); the texts they
// produce are the log's contract. For the quoted form of a text use
// textfmt::quote, for a list textfmt::list, for "%.3d" "{:03d}".
//
// The package registers three flags on the shared flag set at start-up:
// bxlog.level, bxlog.dev and bxlog.timestamps.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace bxlog {

enum class Level : std::uint8_t { Unknown = 0, None = 1, Error = 2, Support = 3, Dev = 4 };

// Where a logger writes. One call per line (two with a timestamp).
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void write(std::string_view bytes) = 0;
};

// Writes straight to a file descriptor with write(2), no buffering. Does not
// own the descriptor. Write errors are ignored: logging never fails.
class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

// Structured data for a line; printed as a compact JSON object with sorted
// keys. A Fields argument to a logging call gets the key "src" set to the
// call's source location, and the line then carries no second object.
class Fields {
 public:
  Fields() = default;
  Fields(std::initializer_list<std::pair<const std::string, nlohmann::json>> init) : values_(init) {}
  nlohmann::json& operator[](const std::string& key) { return values_[key]; }
  bool contains(const std::string& key) const { return values_.contains(key); }
  const nlohmann::json& at(const std::string& key) const { return values_.at(key); }
  // The JSON object (no spaces, sorted keys, <, > and & as \u003c, \u003e,
  // \u0026), or "unsupported/JSON incompatible value in field set: [keys]"
  // when a value cannot be written as JSON.
  std::string String() const;

 private:
  std::map<std::string, nlohmann::json> values_;
};

// The format string of a logging call together with where the call stands.
template <class... Args>
struct Format {
  template <class S>
  consteval Format(const S& text, std::source_location location = std::source_location::current())
      : text(text), location(location) {}
  fmt::format_string<Args...> text;
  std::source_location location;
};

// Label texts: "UNKNOWN", "NONE", "ERROR", "SUPPORT", "DEV".
std::string String(Level level);
// Upper-cases `text`; NONE, ERROR, SUPPORT and DEV give their level, any
// other text SUPPORT.
Level ParseLevel(std::string_view text);
// The label and a colon: "SUPPORT:".
std::string defaultLevelFormatter(Level level);

// "2026-03-05T14:07:09.042+11:00" in the local time zone (Z at offset zero),
// milliseconds truncated.
std::string timestampText(std::chrono::system_clock::time_point time);

// One logging call after the level gate: its message already formatted.
struct Line {
  Level level;
  std::string message;
  std::string source;  // "file.cpp:123"
  bool hadFields;      // a Fields argument carried the source already
};

class Logger;
using LevelFormatter = std::function<std::string(Level)>;
using LogAppender = std::function<void(Logger&, const Line&)>;
using Clock = std::function<std::chrono::system_clock::time_point()>;

// Writes the line: timestamp when bxlog.timestamps is set, label, message
// and, unless fields were given, {"src":"..."}. ERROR lines go to errOut.
void defaultLogAppender(Logger& logger, const Line& line);

class Logger {
 public:
  // Both writers standard output, level unresolved, the default functions.
  Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Level::Unknown makes the logger resolve its level from the flags again
  // at its next call.
  void SetLevel(Level level);
  // Both writers, so ERROR lines go there too.
  void SetOutput(std::shared_ptr<Writer> writer);
  // ERROR lines only.
  void SetErrorOutput(std::shared_ptr<Writer> writer);
  void SetLevelFormatter(LevelFormatter formatter);
  void SetLogAppender(LogAppender appender);
  // Where timestamps come from; the system clock by default.
  void SetClock(Clock clock);

  // The level gate, then the appender.
  template <class... Args>
  void output(Level level, fmt::string_view format, const std::source_location& location, Args&... args);
  // The same for a message that `appendMessage(std::string& text)` appends
  // to the line's text itself, for a line logged so often (one per printer)
  // that fmt's parsing of a format at run time shows in the run's profile.
  template <class AppendMessage>
  void outputAppended(Level level, const std::source_location& location, AppendMessage&& appendMessage);

  // False when a line of `level` would be dropped; resolves the level first.
  bool enabled(Level level);

 private:
  friend void defaultLogAppender(Logger& logger, const Line& line);

  // How a line of a level goes out: dropped, through the appender, or, with
  // the default appender, formatted straight into its text and written.
  enum class Route : std::uint8_t { Dropped, Appender, Direct };
  // The route, and for Direct the level's label, in one look under the lock.
  Route route(Level level, std::string& label);
  // The gate, the message that `appendMessage(text, source, hadFields)`
  // appends, and the line's way out.
  template <class AppendMessage>
  void build(Level level, const std::source_location& location, AppendMessage&& appendMessage);
  void append(const Line& line);
  // Ends a Direct line's text (` {"src":...}` unless fields were given, line
  // feed) and writes it.
  void writeDirect(Level level, std::string& text, const std::string& sourceField, bool hadFields);

  std::mutex mu_;
  std::shared_ptr<Writer> out_;
  std::shared_ptr<Writer> errOut_;
  Level level_ = Level::Unknown;
  LevelFormatter levelFormatter_;
  LogAppender logAppender_;
  Clock clock_;
  bool defaultAppender_ = true;  // logAppender_ is defaultLogAppender
  bool defaultLabels_ = true;    // levelFormatter_ is defaultLevelFormatter
  std::string lineText_;         // the line being written, under mu_
};

// A new logger in the initial state.
std::unique_ptr<Logger> New();

// The logger behind the package functions.
Logger& Default();

// Package functions on the default logger.
void SetLevel(Level level);
void SetOutput(std::shared_ptr<Writer> writer);

namespace detail {
// "base-name:line" of the call, "???:0" when unknown.
std::string sourceText(const std::source_location& location);
// The same text written over `text`, reusing its room.
void assignSourceText(std::string& text, const std::source_location& location);
// The {"src":"..."} field that ends a line of `source`, after a space,
// written over `text`.
void assignSourceField(std::string& text, const std::string& source);

// The texts of the last line this thread built, kept for its next line: a
// busy log costs its writes, not an allocation or two per line. A line
// takes them while it is built and gives them back once written, so a
// formatter that logs itself only finds them empty.
struct SpareTexts {
  std::string label;
  std::string source;
  std::string sourceField;  // ` {"src":...}` of `source`, with the default appender
  std::string message;      // the whole line's text, with the default appender
  // The call whose text `source` holds, so that a loop that logs formats
  // it once; none while a line is being built.
  const char* sourceFile = nullptr;
  std::uint_least32_t sourceLine = 0;
};
SpareTexts& spareTexts();

template <class Arg>
void stampSource(Arg& arg, const std::string& source, bool& hadFields) {
  if constexpr (std::is_same_v<std::remove_cvref_t<Arg>, Fields> && !std::is_const_v<std::remove_reference_t<Arg>>) {
    arg["src"] = source;
    hadFields = true;
  }
}
}  // namespace detail

template <class... Args>
void Logger::output(Level level, fmt::string_view format, const std::source_location& location, Args&... args) {
  build(level, location, [&](std::string& text, const std::string& source, bool& hadFields) {
    (detail::stampSource(args, source, hadFields), ...);
    fmt::vformat_to(std::back_inserter(text), format, fmt::make_format_args(args...));
  });
}

template <class AppendMessage>
void Logger::outputAppended(Level level, const std::source_location& location, AppendMessage&& appendMessage) {
  build(level, location, [&](std::string& text, const std::string&, bool&) { appendMessage(text); });
}

template <class AppendMessage>
void Logger::build(Level level, const std::source_location& location, AppendMessage&& appendMessage) {
  detail::SpareTexts& spare = detail::spareTexts();
  std::string label = std::move(spare.label);
  const Route how = route(level, label);
  if (how == Route::Dropped) {
    spare.label = std::move(label);
    return;
  }
  const bool sameCall = spare.sourceFile == location.file_name() && spare.sourceLine == location.line();
  spare.sourceFile = nullptr;
  Line line{level, std::move(spare.message), std::move(spare.source), false};
  std::string sourceField = std::move(spare.sourceField);
  if (!sameCall) {
    detail::assignSourceText(line.source, location);
    sourceField.clear();
  }
  // Built before the lock is taken, so a slow formatter never holds it. With
  // the default appender the message is formatted once, into the line's
  // text after its label.
  line.message.clear();
  if (how == Route::Direct) {
    line.message += label;
    line.message += ' ';
  }
  appendMessage(line.message, line.source, line.hadFields);
  if (how == Route::Direct) {
    // Escaped once while the same call keeps logging.
    if (sourceField.empty()) detail::assignSourceField(sourceField, line.source);
    writeDirect(level, line.message, sourceField, line.hadFields);
  } else {
    append(line);
  }
  spare.label = std::move(label);
  spare.message = std::move(line.message);
  spare.source = std::move(line.source);
  spare.sourceField = std::move(sourceField);
  spare.sourceFile = location.file_name();
  spare.sourceLine = location.line();
}

template <class... Args>
void Errorf(Format<std::type_identity_t<Args>...> format, Args&&... args) {
  Default().output(Level::Error, format.text, format.location, args...);
}
template <class... Args>
void Supportf(Format<std::type_identity_t<Args>...> format, Args&&... args) {
  Default().output(Level::Support, format.text, format.location, args...);
}
template <class... Args>
void Devf(Format<std::type_identity_t<Args>...> format, Args&&... args) {
  Default().output(Level::Dev, format.text, format.location, args...);
}
// A DEV line whose message `appendMessage(std::string& text)` appends to
// the line's text: for a line logged once per printer, where a format
// parsed at run time for every line shows in the run's time.
template <class AppendMessage>
void DevAppended(AppendMessage&& appendMessage, std::source_location location = std::source_location::current()) {
  Default().outputAppended(Level::Dev, location, appendMessage);
}
template <class... Args>
void Printf(Format<std::type_identity_t<Args>...> format, Args&&... args) {
  Default().output(Level::Dev, format.text, format.location, args...);
}

}  // namespace bxlog

template <>
struct fmt::formatter<bxlog::Fields> : fmt::formatter<std::string> {
  template <class Context>
  auto format(const bxlog::Fields& fields, Context& context) const {
    return fmt::formatter<std::string>::format(fields.String(), context);
  }
};
