#pragma once

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>

#include "support/bxlog/bxlog.hpp"

// Test helper: the default logger's output, byte for byte, for messages that
// hold line breaks of their own (which a line-by-line view would split).
namespace client::testing {

class RawLog {
 public:
  RawLog() : writer_(std::make_shared<Collector>()) {
    bxlog::SetLevel(bxlog::Level::Dev);
    bxlog::SetOutput(writer_);
  }
  ~RawLog() { bxlog::SetOutput(std::make_shared<bxlog::FdWriter>(2)); }
  RawLog(const RawLog&) = delete;
  RawLog& operator=(const RawLog&) = delete;

  std::string text() const {
    std::lock_guard lock(writer_->mutex);
    return writer_->text;
  }

  // The text with every line's {"src":"file.cpp:N"} object taken out, so
  // that tests compare messages without line numbers.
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
