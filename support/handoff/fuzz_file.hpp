#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

// For fuzz targets of readers that take a path: one regular file in the
// working folder (scripts/fuzz gives each target its own), named after the
// process so that parallel jobs do not share it, rewritten for every input.
namespace handoff::fuzzing {

// Writes `content` to the file and returns its path.
inline const std::string& inputFile(std::string_view content) {
  static const std::string path = "fuzz-input." + std::to_string(::getpid());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (std::size_t written = 0; written < content.size();) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n <= 0) std::abort();
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

}  // namespace handoff::fuzzing
