// _NSGetExecutablePath over Linux's /proc/self/exe, with the documented
// contract: 0 and the path (zero-terminated) when it fits in *bufsize bytes;
// otherwise -1, with *bufsize set to the size needed.
#include <mach-o/dyld.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern "C" int _NSGetExecutablePath(char* buf, uint32_t* bufsize) {
  std::string path(4096, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return -1;
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t needed = path.size() + 1;
  if (needed > *bufsize) {
    *bufsize = static_cast<uint32_t>(needed);
    return -1;
  }
  std::memcpy(buf, path.c_str(), needed);
  return 0;
}
