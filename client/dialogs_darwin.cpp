#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>

#include "client/dialogs.hpp"
#include "support/process/process.hpp"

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

// macOS shows the notice through AppleScript, under the application name.
errors::Status pushDesktopNotice(const std::string& title, const std::string& message) {
  const process::Command notice{
      .argv = {"osascript", "-e", noticeScript(title, message)},
      .env = std::nullopt,
      .in = process::NullInput{},
      .out = process::Discard{},
      .err = process::Discard{},
      .timeout = std::nullopt,
  };
  const errors::Result<process::Exit> ran = process::run(notice);
  if (!ran) return errors::fail(ran.error());
  if (!ran->success()) return errors::fail(process::exitError(*ran));
  return {};
}

}  // namespace client
