#include "support/fileio/fileio.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fileio {

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

errors::Status UniqueFd::close(const std::string& name) {
  if (::close(std::exchange(fd_, -1)) != 0) return errors::fail(errors::fromErrno("close", name, errno));
  return {};
}

errors::Status writeAll(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errors::fail(errors::fromErrno("write", name, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

errors::Result<std::string> readFile(const std::string& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return errors::fail(errors::fromErrno("open", path, errno));
  std::string content;
  char chunk[8192];
  for (;;) {
    const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errors::fail(errors::fromErrno("read", path, errno));
    }
    if (count == 0) return content;
    content.append(chunk, static_cast<std::size_t>(count));
  }
}

}  // namespace fileio
