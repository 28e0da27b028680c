#include <unistd.h>

#include <cerrno>
#include <vector>

#include "client/executable_path.hpp"

namespace client {

errors::Result<std::string> reportedExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return errors::fail(errors::fromErrno("readlink", "/proc/self/exe", errno));
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace client
