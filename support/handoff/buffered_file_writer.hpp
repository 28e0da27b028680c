#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "support/errors/error.hpp"
#include "support/fileio/fileio.hpp"

// The writers of the names file and the printers file send many small pieces;
// they go out through this buffer. Private to the hand-off module.
namespace handoff::detail {

// Collects small writes into chunks of `capacity` bytes. Once a write has
// failed every later write reports the same failure.
class BufferedFileWriter {
 public:
  BufferedFileWriter(int fd, std::string path, std::size_t capacity) : fd_(fd), path_(std::move(path)), capacity_(capacity) {
    buffer_.reserve(capacity_);
  }

  errors::Status write(std::string_view bytes) {
    while (status_ && bytes.size() > capacity_ - buffer_.size()) {
      if (buffer_.empty()) {
        // Nothing waiting and more than a whole buffer: no point copying.
        status_ = fileio::writeAll(fd_, bytes, path_);
        return status_;
      }
      const std::size_t room = capacity_ - buffer_.size();
      buffer_.append(bytes.substr(0, room));
      bytes.remove_prefix(room);
      (void)flush();  // a failure stays in status_, which ends the loop and is returned
    }
    if (!status_) return status_;
    buffer_.append(bytes);
    return status_;
  }

  errors::Status flush() {
    if (status_ && !buffer_.empty()) status_ = fileio::writeAll(fd_, buffer_, path_);
    buffer_.clear();
    return status_;
  }

 private:
  int fd_;
  std::string path_;
  std::size_t capacity_;
  std::string buffer_;
  errors::Status status_;
};

}  // namespace handoff::detail
