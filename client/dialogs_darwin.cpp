#include "client/dialogs.hpp"
#include "support/process/process.hpp"

namespace client {

errors::Result<std::vector<std::string>> dialogCommand(std::string_view title, std::string_view message,
                                                       std::string_view iconPath) {
  return osascriptDialogCommand(title, message, iconPath);
}

// A Mac's installer runs the client in the user's session.
bool desktopSessionPresent() { return true; }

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
