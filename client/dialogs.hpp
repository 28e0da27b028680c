#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"

// The client has no window of its own: it talks to the user through modal
// dialogs (AppleScript on macOS, zenity or kdialog on Linux) and, when a
// dialog cannot be shown, a desktop notice.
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

// A text as the body of an AppleScript string literal: backslash and double
// quote escaped, so that no text can end the literal early.
std::string appleScriptText(std::string_view text);

// The AppleScript line that shows the dialog.
std::string dialogScript(std::string_view title, std::string_view message, std::string_view iconPath);

// How a dialog presents itself: the failure dialogs (title "Error") with the
// desktop's error sign, every other one as information.
enum class DialogKind { information, error };
DialogKind dialogKind(std::string_view title);

// The dialog programs' command lines, program first. Each shows the title,
// the message as plain text (no markup) and the icon, as the kind its title
// asks for, and ends with status 0 only when the user pressed OK.
std::vector<std::string> osascriptDialogCommand(std::string_view title, std::string_view message,
                                                std::string_view iconPath);
std::vector<std::string> zenityDialogCommand(std::string_view title, std::string_view message,
                                             std::string_view iconPath);
std::vector<std::string> kdialogDialogCommand(std::string_view title, std::string_view message,
                                              std::string_view iconPath);

// The AppleScript line of the macOS desktop notice: the application name as
// heading, the title as subtitle and the message as body.
std::string noticeScript(std::string_view title, std::string_view message);

// The success dialog's message, or nothing for a negative count.
std::optional<std::string> successMessage(int count);

// --- platform -----------------------------------------------------------------

// The command line that shows the dialog here, or why none can.
errors::Result<std::vector<std::string>> dialogCommand(std::string_view title, std::string_view message,
                                                       std::string_view iconPath);

// Pushes a desktop notice with urgency "critical" and no icon.
errors::Status pushDesktopNotice(const std::string& title, const std::string& message);

// Whether this process has a desktop session at all that a dialog or a
// notice could reach. Without one (the install run that the root side starts
// in an environment of its own, a service) nobody is there to tell, and the
// launcher or fleet tool that started the run reports its outcome.
bool desktopSessionPresent();

}  // namespace client
