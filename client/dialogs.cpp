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

std::vector<std::string> osascriptDialogCommand(std::string_view title, std::string_view message,
                                                std::string_view iconPath) {
  return {"osascript", "-e", dialogScript(title, message, iconPath)};
}

DialogKind dialogKind(std::string_view title) {
  return title == "Error" ? DialogKind::error : DialogKind::information;
}

std::vector<std::string> zenityDialogCommand(std::string_view title, std::string_view message,
                                             std::string_view iconPath) {
  // Each value joined to its option: a text that starts with "-" stays a value.
  return {"zenity",
          dialogKind(title) == DialogKind::error ? "--error" : "--info",
          fmt::format("--title={}", title),
          fmt::format("--text={}", message),
          fmt::format("--window-icon={}", iconPath),
          "--no-markup"};
}

std::vector<std::string> kdialogDialogCommand(std::string_view title, std::string_view message,
                                              std::string_view iconPath) {
  const char* kind = dialogKind(title) == DialogKind::error ? "--error" : "--msgbox";
  return {"kdialog", "--title", std::string(title), kind, std::string(message), "--icon", std::string(iconPath)};
}

std::string noticeScript(std::string_view title, std::string_view message) {
  return fmt::format("display notification \"{}\" with title \"{}\" subtitle \"{}\"", appleScriptText(message),
                     appleScriptText(notifierAppName), appleScriptText(title));
}

std::optional<std::string> successMessage(int count) {
  if (count < 0) return std::nullopt;
  return fmt::format("{} {} successfully installed.", count, count <= 1 ? "printer" : "printers");
}

namespace {

// Shows the dialog and waits until the user has dismissed it; fails when it
// could not be shown or was not closed through OK.
errors::Status runDialog(const std::string& title, const std::string& message, const std::string& iconPath) {
  errors::Result<std::vector<std::string>> command = dialogCommand(title, message, iconPath);
  if (!command) return errors::fail(command.error());
  // No time limit: the dialog stays until the user answers it. Standard input
  // is empty, so a program that cannot draw cannot wait on a terminal instead.
  const process::Command dialog{
      .argv = std::move(*command),
      .env = std::nullopt,
      .in = process::NullInput{},
      .out = process::Discard{},
      .err = process::Discard{},
      .timeout = std::nullopt,
  };
  const errors::Result<process::Exit> ran = process::run(dialog);
  if (!ran) return errors::fail(ran.error());
  if (!ran->success()) return errors::fail(process::exitError(*ran));
  return {};
}

}  // namespace

void showNotification(const std::string& title, const std::string& message) {
  const errors::Result<std::string> iconPath = besideRunningExecutable(dialogIconFileName);
  if (!iconPath) {
    bxlog::Errorf("getting current executable path: {}", iconPath.error().message());
    return;
  }
  const errors::Status shown = runDialog(title, message, *iconPath);
  if (shown) return;
  if (!desktopSessionPresent()) {
    bxlog::Supportf("Not shown, no desktop session to show it in: {}: {}", title, message);
    return;
  }

  bxlog::Errorf("Error running display dialog command: {}", shown.error().message());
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
