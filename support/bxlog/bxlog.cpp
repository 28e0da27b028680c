#include "support/bxlog/bxlog.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <vector>

#include "support/fileio/fileio.hpp"
#include "support/flags/flags.hpp"
#include "support/textfmt/textfmt.hpp"

namespace bxlog {

namespace {

struct LogFlags {
  std::string* level;
  bool* dev;
  bool* timestamps;
};

// Registered on the shared flag set once, before the command line is parsed.
const LogFlags& logFlags() {
  static const LogFlags registered = [] {
    flags::FlagSet& set = flags::CommandLine();
    LogFlags result{};
    result.level = set.String("bxlog.level", "", "Flag level (error, support, dev, none)");
    result.dev = set.Bool("bxlog.dev", false, "Shortcut to enabled dev level flag");
    result.timestamps = set.Bool("bxlog.timestamps", false, "Force timestamps to be output");
    return result;
  }();
  return registered;
}

// Package start-up: the flags exist before main parses the command line,
// and the default logger exists before anyone logs.
[[maybe_unused]] const LogFlags& startupFlags = logFlags();
[[maybe_unused]] Logger& startupLogger = Default();

Level levelFromFlags() {
  const LogFlags& f = logFlags();
  if (!f.level->empty()) return ParseLevel(*f.level);
  if (*f.dev) return Level::Dev;
  return Level::Support;
}

bool hasNonFiniteNumber(const nlohmann::json& value) {
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (hasNonFiniteNumber(item)) return true;
    }
  }
  return false;
}

// The JSON writer leaves <, > and & alone; a log line may end up in HTML.
std::string escapeHTML(const std::string& json) {
  std::string escaped;
  escaped.reserve(json.size());
  for (const char c : json) {
    switch (c) {
      case '<': escaped += "\\u003c"; break;
      case '>': escaped += "\\u003e"; break;
      case '&': escaped += "\\u0026"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The {"src":"..."} object that ends a line, as Fields writes it. A source of
// printable ASCII, as every file name here is, is escaped in place; any other
// goes through Fields itself.
void appendSourceField(std::string& text, const std::string& source) {
  if (!std::ranges::all_of(source, [](char c) { return c >= 0x20 && c < 0x7F; })) {
    text += Fields{{"src", source}}.String();
    return;
  }
  text += R"({"src":")";
  for (const char c : source) {
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '<': text += "\\u003c"; break;
      case '>': text += "\\u003e"; break;
      case '&': text += "\\u0026"; break;
      default: text += c;
    }
  }
  text += R"("})";
}

// What defaultLevelFormatter gives: the label and a colon.
std::string_view defaultLabel(Level level) {
  switch (level) {
    case Level::None: return "NONE:";
    case Level::Error: return "ERROR:";
    case Level::Support: return "SUPPORT:";
    case Level::Dev: return "DEV:";
    default: return "UNKNOWN:";
  }
}

}  // namespace

// A log line that cannot be written is dropped: logging never fails its caller.
void FdWriter::write(std::string_view bytes) {
  static const std::string name = "log";  // made once, not for each line
  (void)fileio::writeAll(fd_, bytes, name);
}

std::string Fields::String() const {
  std::vector<std::string> keys;
  nlohmann::json object = nlohmann::json::object();
  bool compatible = true;
  for (const auto& [key, value] : values_) {
    keys.push_back(key);
    object[key] = value;
    if (hasNonFiniteNumber(value)) compatible = false;
  }
  if (compatible) {
    try {
      return escapeHTML(object.dump());
    } catch (const nlohmann::json::exception&) {
      // Text that is not UTF-8: reported below like any other unwritable value.
    }
  }
  return fmt::format("unsupported/JSON incompatible value in field set: {}", textfmt::list(keys));
}

std::string String(Level level) {
  const std::string_view label = defaultLabel(level);
  return std::string(label.substr(0, label.size() - 1));
}

Level ParseLevel(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "NONE") return Level::None;
  if (upper == "ERROR") return Level::Error;
  if (upper == "SUPPORT") return Level::Support;
  if (upper == "DEV") return Level::Dev;
  return Level::Support;
}

std::string defaultLevelFormatter(Level level) { return std::string(defaultLabel(level)); }

std::string timestampText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto millis = duration_cast<milliseconds>(time - seconds).count();
  const std::time_t epochSeconds = system_clock::to_time_t(seconds);
  std::tm local{};
  localtime_r(&epochSeconds, &local);
  std::string offset = "Z";
  if (local.tm_gmtoff != 0) {
    const long magnitude = std::labs(local.tm_gmtoff) / 60;
    offset = fmt::format("{}{:02}:{:02}", local.tm_gmtoff < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis, offset);
}

std::string detail::sourceText(const std::source_location& location) {
  std::string text;
  assignSourceText(text, location);
  return text;
}

void detail::assignSourceText(std::string& text, const std::source_location& location) {
  text.clear();
  const std::string_view file = location.file_name();
  if (file.empty() || location.line() == 0) {
    text += "???:0";
    return;
  }
  fmt::format_to(std::back_inserter(text), "{}:{}", textfmt::baseName(file), location.line());
}

void detail::assignSourceField(std::string& text, const std::string& source) {
  text.assign(1, ' ');
  appendSourceField(text, source);
}

detail::SpareTexts& detail::spareTexts() {
  thread_local SpareTexts spare;
  return spare;
}

Logger::Logger()
    : out_(std::make_shared<FdWriter>(STDOUT_FILENO)),
      errOut_(out_),
      levelFormatter_(defaultLevelFormatter),
      logAppender_(defaultLogAppender),
      clock_([] { return std::chrono::system_clock::now(); }) {}

void Logger::SetLevel(Level level) {
  std::lock_guard lock(mu_);
  level_ = level;
}

void Logger::SetOutput(std::shared_ptr<Writer> writer) {
  std::lock_guard lock(mu_);
  out_ = writer;
  errOut_ = std::move(writer);
}

void Logger::SetErrorOutput(std::shared_ptr<Writer> writer) {
  std::lock_guard lock(mu_);
  errOut_ = std::move(writer);
}

void Logger::SetLevelFormatter(LevelFormatter formatter) {
  std::lock_guard lock(mu_);
  using FormatterFunction = std::string (*)(Level);
  const FormatterFunction* function = formatter.target<FormatterFunction>();
  defaultLabels_ = function != nullptr && *function == &defaultLevelFormatter;
  levelFormatter_ = std::move(formatter);
}

void Logger::SetLogAppender(LogAppender appender) {
  std::lock_guard lock(mu_);
  using AppenderFunction = void (*)(Logger&, const Line&);
  const AppenderFunction* function = appender.target<AppenderFunction>();
  defaultAppender_ = function != nullptr && *function == &defaultLogAppender;
  logAppender_ = std::move(appender);
}

void Logger::SetClock(Clock clock) {
  std::lock_guard lock(mu_);
  clock_ = std::move(clock);
}

bool Logger::enabled(Level level) {
  Level current;
  {
    std::lock_guard lock(mu_);
    if (level_ == Level::Unknown) level_ = levelFromFlags();
    current = level_;
  }
  return level <= current;
}

Logger::Route Logger::route(Level level, std::string& label) {
  std::lock_guard lock(mu_);
  if (level_ == Level::Unknown) level_ = levelFromFlags();
  if (level > level_) return Route::Dropped;
  if (!defaultAppender_) return Route::Appender;
  if (defaultLabels_) {
    // The default label in the line's own room: no call and no text built
    // for each line.
    label.assign(defaultLabel(level));
  } else {
    label = levelFormatter_(level);
  }
  return Route::Direct;
}

void Logger::writeDirect(Level level, std::string& text, const std::string& sourceField, bool hadFields) {
  if (!hadFields) text += sourceField;
  text += '\n';
  std::lock_guard lock(mu_);
  Writer& writer = level == Level::Error ? *errOut_ : *out_;
  if (*logFlags().timestamps) writer.write(timestampText(clock_()) + " ");
  writer.write(text);
}

void Logger::append(const Line& line) {
  LogAppender appender;
  {
    std::lock_guard lock(mu_);
    appender = logAppender_;
  }
  appender(*this, line);
}

void defaultLogAppender(Logger& logger, const Line& line) {
  std::lock_guard lock(logger.mu_);
  Writer& writer = line.level == Level::Error ? *logger.errOut_ : *logger.out_;
  // One buffer for every line: a busy log costs its writes, not allocations.
  std::string& text = logger.lineText_;
  text.clear();
  text += logger.levelFormatter_(line.level);
  text += ' ';
  text += line.message;
  if (!line.hadFields) {
    text += ' ';
    appendSourceField(text, line.source);
  }
  text += '\n';
  if (*logFlags().timestamps) writer.write(timestampText(logger.clock_()) + " ");
  writer.write(text);
}

std::unique_ptr<Logger> New() { return std::make_unique<Logger>(); }

Logger& Default() {
  // Never destroyed, so code that logs while the process shuts down is safe.
  static Logger& logger = *new Logger;
  return logger;
}

void SetLevel(Level level) { Default().SetLevel(level); }

void SetOutput(std::shared_ptr<Writer> writer) { Default().SetOutput(std::move(writer)); }

}  // namespace bxlog
