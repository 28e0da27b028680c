#include <libnotify/notify.h>

#include <cstdlib>
#include <memory>

#include "client/dialogs.hpp"
#include "support/process/process.hpp"

namespace client {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool onSearchPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  return process::lookPath(program, path != nullptr ? path : "").has_value();
}

}  // namespace

// zenity (GNOME and most other desktops) before kdialog (KDE). Without a
// display, as in a root shell over ssh, no dialog program is started at all:
// it could not be seen, and nothing must wait for an answer that cannot come.
errors::Result<std::vector<std::string>> dialogCommand(std::string_view title, std::string_view message,
                                                       std::string_view iconPath) {
  if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
    return errors::fail("no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
  if (onSearchPath("zenity")) return zenityDialogCommand(title, message, iconPath);
  if (onSearchPath("kdialog")) return kdialogDialogCommand(title, message, iconPath);
  return errors::fail("no dialog program: neither zenity nor kdialog is on the search path");
}

errors::Status pushDesktopNotice(const std::string& title, const std::string& message) {
  // The application name is registered once for the whole process.
  static const bool registered = notify_init(notifierAppName);
  if (!registered) return errors::fail("could not register with the notification service");

  const std::unique_ptr<NotifyNotification, decltype(&g_object_unref)> notice(
      notify_notification_new(title.c_str(), message.c_str(), nullptr), &g_object_unref);
  notify_notification_set_urgency(notice.get(), NOTIFY_URGENCY_CRITICAL);

  GError* error = nullptr;
  if (notify_notification_show(notice.get(), &error)) return {};
  const std::unique_ptr<GError, decltype(&g_error_free)> owned(error, &g_error_free);
  return errors::fail(owned ? owned->message : "the notice could not be shown");
}

}  // namespace client
