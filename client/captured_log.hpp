#pragma once

#include <cctype>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/bxlog/bxlog.hpp"

// Test helpers for log lines: "LEVEL: message {"src":"file.cpp:N"}".
namespace client::testing {

// The log's entries as "LEVEL: message", each checked to end in its source
// object, which is then dropped (line numbers move with every edit). A
// message may hold line feeds of its own, so an entry ends only where a
// source object ends a line.
// Scanned by hand: a regular expression that runs over a long message
// recurses once a byte and overflows the stack.
inline std::vector<std::string> logMessages(const std::string& text) {
  const auto runOf = [&text](std::size_t at, auto isWanted) {
    while (at < text.size() && isWanted(static_cast<unsigned char>(text[at]))) ++at;
    return at;
  };
  const auto isNameByte = [](unsigned char c) { return std::isalpha(c) != 0 || c == '_'; };
  const auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
  // Where the source object at `at` (" {"src":"file.cpp:N"}\n") ends, or 0.
  const auto sourceEnd = [&](std::size_t at) -> std::size_t {
    constexpr std::string_view open = " {\"src\":\"";
    const std::size_t name = at + open.size();
    const std::size_t nameEnd = runOf(name, isNameByte);
    if (nameEnd == name || text.compare(nameEnd, 5, ".cpp:") != 0) return 0;
    const std::size_t digits = nameEnd + 5;
    const std::size_t digitsEnd = runOf(digits, isDigit);
    if (digitsEnd == digits || text.compare(digitsEnd, 3, "\"}\n") != 0) return 0;
    return digitsEnd + 3;
  };
  std::vector<std::string> messages;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t levelEnd = runOf(position, [](unsigned char c) { return c >= 'A' && c <= 'Z'; });
    std::size_t next = 0;
    std::size_t source = std::string::npos;
    if (levelEnd != position && text.compare(levelEnd, 2, ": ") == 0) {
      for (source = text.find(" {\"src\":\"", levelEnd + 2); source != std::string::npos;
           source = text.find(" {\"src\":\"", source + 1)) {
        if ((next = sourceEnd(source)) != 0) break;
      }
    }
    if (source == std::string::npos) {
      messages.push_back("UNEXPECTED LAYOUT: " + text.substr(position));
      break;
    }
    messages.push_back(text.substr(position, source - position));
    position = next;
  }
  return messages;
}

// Points the default logger at memory while the object lives.
class CapturedLog {
 public:
  CapturedLog() : writer_(std::make_shared<Collector>()) {
    bxlog::SetLevel(bxlog::Level::Dev);
    bxlog::SetOutput(writer_);
  }
  ~CapturedLog() { bxlog::SetOutput(std::make_shared<bxlog::FdWriter>(2)); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<std::string> lines() const { return logMessages(text()); }

  // Everything written, byte for byte.
  std::string text() const {
    std::lock_guard lock(writer_->mutex);
    return writer_->text;
  }

  // The text with every line's {"src":"file.cpp:N"} object taken out, for
  // messages that hold line breaks of their own.
  std::string withoutSources() const {
    static const std::regex source(R"( \{"src":"[A-Za-z_]+\.cpp:[0-9]+"\}\n)");
    return std::regex_replace(text(), source, "\n");
  }

 private:
  struct Collector final : bxlog::Writer {
    void write(std::string_view bytes) override {
      std::lock_guard lock(mutex);
      text.append(bytes);
    }
    std::mutex mutex;
    std::string text;
  };
  std::shared_ptr<Collector> writer_;
};

}  // namespace client::testing
