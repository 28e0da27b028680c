#pragma once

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
inline std::vector<std::string> logMessages(const std::string& text) {
  static const std::regex entry(R"(([A-Z]+: [\s\S]*?) \{"src":"[A-Za-z_]+\.cpp:[0-9]+"\}\n)");
  std::vector<std::string> messages;
  auto position = text.cbegin();
  std::smatch match;
  while (position != text.cend()) {
    if (!std::regex_search(position, text.cend(), match, entry, std::regex_constants::match_continuous)) {
      messages.push_back("UNEXPECTED LAYOUT: " + std::string(position, text.cend()));
      break;
    }
    messages.push_back(match[1].str());
    position = match[0].second;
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
