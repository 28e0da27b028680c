#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/errors/error.hpp"

// The client has no window of its own: it talks to the user through modal
// AppleScript dialogs and, when a dialog cannot be shown, a desktop notice.
namespace client {

// Application name under which desktop notices appear.
inline constexpr const char* notifierAppName = "Brindlex Vantrosa Print";

// The dialog icon, shipped beside the executable.
inline constexpr const char* dialogIconFileName = "notif-icon.png";

inline constexpr const char* connectionErrorMessage = "Unable to connect to the vantrosa print server.";

// Shows a modal dialog and waits until the user dismisses it; falls back to a
// desktop notice. Never fails towards the caller: problems are logged.
void showNotification(const std::string& title, const std::string& message);

// showNotification titled "Error".
void notifyError(const std::string& message);

// The error dialog for a print server that cannot be found or reached.
void notifyConnectionError();

// "N printer(s) successfully installed."; a negative count shows nothing.
void notifySuccess(int count);

// --- rules behind the dialogs ---------------------------------------------

// An executable path as the system reported it, made absolute against the
// directory the process started in: a relative path loses a leading "./"
// (only when it is longer than those two characters) and is put after the
// starting directory. Fails when there is no path, or when it is relative
// and the starting directory is unknown.
errors::Result<std::string> absoluteExecutablePath(std::string_view reported,
                                                   const std::optional<std::string>& startingDirectory);

// A path reduced to its shortest lexical form: no doubled separators, no "."
// elements, ".." resolved where possible, no trailing separator.
std::string cleanPath(std::string_view path);

// "notif-icon.png" in the executable's directory, as a cleaned path.
std::string dialogIconPath(std::string_view executablePath);

// A text as the body of an AppleScript string literal: backslash and double
// quote escaped, so that no text can end the literal early.
std::string appleScriptText(std::string_view text);

// The AppleScript line that shows the dialog.
std::string dialogScript(std::string_view title, std::string_view message, std::string_view iconPath);

// The AppleScript line of the macOS desktop notice: the application name as
// heading, the title as subtitle and the message as body.
std::string noticeScript(std::string_view title, std::string_view message);

// The success dialog's message, or nothing for a negative count.
std::optional<std::string> successMessage(int count);

// --- platform -----------------------------------------------------------------

// The running executable's path as the system reports it (possibly relative).
errors::Result<std::string> reportedExecutablePath();

// Pushes a desktop notice with urgency "critical" and no icon.
errors::Status pushDesktopNotice(const std::string& title, const std::string& message);

}  // namespace client
