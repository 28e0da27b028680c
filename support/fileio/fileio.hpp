#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "support/errors/error.hpp"

// Plain file-descriptor work shared by the packages that talk to the
// system directly.
namespace fileio {

// An open file descriptor that closes itself when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now, ignoring what the system says.
  void reset();
  // Closes now and reports the system's answer, for a caller to whom a
  // failed close means lost data.
  errors::Status close(const std::string& name);

 private:
  int fd_ = -1;
};

// Writes all of `bytes`, retrying short and interrupted writes. The error
// names the file as `name` ("write NAME: no space left on device").
errors::Status writeAll(int fd, std::string_view bytes, const std::string& name);

// The whole content of the file at `path`; errors read "open PATH: ..." or
// "read PATH: ...".
errors::Result<std::string> readFile(const std::string& path);

}  // namespace fileio
