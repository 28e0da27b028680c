#include "client/dialogs.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "support/bxlog/bxlog.hpp"
#include "support/process/process.hpp"

namespace client {
namespace {

std::optional<std::string> currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

// Taken once at start-up: a relative executable path is relative to the
// directory the process was started in, not to wherever it is now.
const std::optional<std::string> startingDirectory = currentDirectory();

}  // namespace

errors::Result<std::string> absoluteExecutablePath(std::string_view reported,
                                                   const std::optional<std::string>& startingDirectory) {
  if (reported.empty()) return errors::fail("the system reported no executable path");
  if (reported.front() == '/') return std::string(reported);
  if (!startingDirectory) return errors::fail("the starting directory of the process is unknown");
  if (reported.size() > 2 && reported.starts_with("./")) reported.remove_prefix(2);
  return *startingDirectory + "/" + std::string(reported);
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> elements;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view element = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
      }
      continue;
    }
    elements.push_back(element);
  }
  std::string cleaned = rooted ? "/" : "";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += elements[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

std::string dialogIconPath(std::string_view executablePath) {
  const size_t slash = executablePath.rfind('/');
  const std::string_view directory =
      slash == std::string_view::npos ? std::string_view(".") : executablePath.substr(0, slash + 1);
  return cleanPath(fmt::format("{}/{}", directory, dialogIconFileName));
}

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
  errors::Result<std::string> executable = reportedExecutablePath();
  if (executable) executable = absoluteExecutablePath(*executable, startingDirectory);
  if (!executable) {
    bxlog::Errorf("getting current executable path: {}", executable.error().message());
    return;
  }

  const process::Command dialog{
      .argv = {"osascript", "-e", dialogScript(title, message, dialogIconPath(*executable))},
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
