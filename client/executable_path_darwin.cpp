#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>

#include "client/executable_path.hpp"

namespace client {

errors::Result<std::string> reportedExecutablePath() {
  std::vector<char> buffer(1024, '\0');
  auto size = static_cast<uint32_t>(buffer.size());
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
    // Too small: `size` now holds the length needed, terminating zero included.
    buffer.assign(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return errors::fail("could not get the executable path");
  }
  return std::string(buffer.data());
}

}  // namespace client
