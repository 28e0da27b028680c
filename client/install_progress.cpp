#include "client/install_progress.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace client {
namespace {

// The descriptor the variable names, when it is a number above the standard
// three of an open socket.
int starterSocket() {
  const char* value = std::getenv(handoff::installProgressVariable);
  if (value == nullptr) return -1;
  const std::string_view text(value);
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (error != std::errc{} || end != text.data() + text.size() || fd < 3) return -1;
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return -1;
  return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 ? fd : -1;
}

}  // namespace

InstallObserver reportToStarter() {
  const int fd = starterSocket();
  if (fd < 0) return {};
  // A starter that has gone away makes a write fail rather than end the run.
  // The programs the run starts get SIGPIPE back (process::run resets every
  // signal for them).
  std::signal(SIGPIPE, SIG_IGN);
  auto listening = std::make_shared<bool>(true);
  return [fd, listening](const handoff::InstallStep& step) {
    const std::string line = handoff::installStepLine(step);
    std::string_view rest(line);
    while (*listening && !rest.empty()) {
      const ssize_t sent = ::write(fd, rest.data(), rest.size());
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) *listening = false;
      if (sent > 0) rest.remove_prefix(static_cast<std::size_t>(sent));
    }
  };
}

}  // namespace client
