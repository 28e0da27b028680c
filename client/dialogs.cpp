#include "client/dialogs.hpp"

#include <fmt/format.h>

#include "client/executable_path.hpp"
#include "support/bxlog/bxlog.hpp"
#include "support/process/process.hpp"

namespace client {

std::string appleScriptText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string dialogScript(std::string_view title, std::string_view message, std::string_view iconPath) {
  return fmt::format("display dialog \"{}\" with title \"{}\" with icon file POSIX file \"{}\"",
                     appleScriptText(message), appleScriptText(title), appleScriptText(iconPath));
}

std::string noticeScript(std::string_view title, std::string_view message) {
  return fmt::format("display notification \"{}\" with title \"{}\" subtitle \"{}\"", appleScriptText(message),
                     appleScriptText(notifierAppName), appleScriptText(title));
}

std::optional<std::string> successMessage(int count) {
  if (count < 0) return std::nullopt;
  return fmt::format("{} {} successfully installed.", count, count <= 1 ? "printer" : "printers");
}

void showNotification(const std::string& title, const std::string& message) {
  const errors::Result<std::string> iconPath = besideRunningExecutable(dialogIconFileName);
  if (!iconPath) {
    bxlog::Errorf("getting current executable path: {}", iconPath.error().message());
    return;
  }

  const process::Command dialog{
      .argv = {"osascript", "-e", dialogScript(title, message, *iconPath)},
      .env = std::nullopt,
      .in = process::NullInput{},
      .out = process::Discard{},
      .err = process::Discard{},
      .timeout = std::nullopt,
  };
  const errors::Result<process::Exit> ran = process::run(dialog);
  if (ran && ran->success()) return;

  const errors::Error failure = ran ? process::exitError(*ran) : ran.error();
  bxlog::Errorf("Error running display dialog command: {}", failure.message());
  if (const errors::Status pushed = pushDesktopNotice(title, message); !pushed) {
    bxlog::Errorf("showing notify notification: {}", pushed.error().message());
  }
}

void notifyError(const std::string& message) { showNotification("Error", message); }

void notifyConnectionError() { notifyError(connectionErrorMessage); }

void notifySuccess(int count) {
  if (const std::optional<std::string> message = successMessage(count)) showNotification("Success!", *message);
}

}  // namespace client
