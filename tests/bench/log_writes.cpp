// The part of the fetch run's floor that its log demands: COUNT lines of
// BYTES bytes in all (as even as the division allows), each its own
// unbuffered write to FILE, opened for appending as the client opens its log.
// Only the C library: the C++ runtime's loading is no part of this floor.
//
// Usage: log_writes FILE COUNT BYTES

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: log_writes FILE COUNT BYTES\n", stderr);
    return 2;
  }
  const long count = std::atol(argv[2]);
  const long bytes = std::atol(argv[3]);
  if (count <= 0 || bytes < count) {
    std::fputs("log_writes: COUNT must be positive and BYTES at least COUNT\n", stderr);
    return 2;
  }
  const int fd = ::open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // The first BYTES % COUNT lines are one byte longer.
  const auto longest = static_cast<std::size_t>(bytes / count + 1);
  char* line = static_cast<char*>(std::malloc(longest));
  if (line == nullptr) return 1;
  std::memset(line, 'x', longest - 1);
  line[longest - 1] = '\n';
  for (long i = 0; i < count; ++i) {
    const std::size_t length = longest - (i < bytes % count ? 0 : 1);
    if (::write(fd, line + longest - length, length) != static_cast<ssize_t>(length)) {
      std::perror("write");
      return 1;
    }
  }
  return ::close(fd) == 0 ? 0 : 1;
}
