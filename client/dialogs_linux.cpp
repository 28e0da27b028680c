#include <dlfcn.h>
#include <libnotify/notify.h>

#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "client/dialogs.hpp"
#include "support/process/process.hpp"

namespace client {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool onSearchPath(const std::string& program) { return process::lookPath(program, process::searchPath()).has_value(); }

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

// A display, or a session bus that a notice could go to (GLib finds the
// bus at its address, or under the session's runtime folder).
bool desktopSessionPresent() {
  return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("DBUS_SESSION_BUS_ADDRESS") ||
         isSet("XDG_RUNTIME_DIR");
}

namespace {

// libnotify and the dozen libraries it needs (glib, gdk-pixbuf, image
// decoders, ...) are loaded when the first notice is pushed, not at start:
// most runs show none, and loading them costs every run time and memory.
struct NotifyLibrary {
  decltype(&notify_init) init;
  decltype(&notify_notification_new) create;
  decltype(&notify_notification_set_urgency) setUrgency;
  decltype(&notify_notification_show) show;
  decltype(&g_object_unref) unref;
  decltype(&g_error_free) freeError;
};

template <class Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Loaded once for the process and never unloaded; the error says what was
// missing.
const errors::Result<NotifyLibrary>& notifyLibrary() {
  static const errors::Result<NotifyLibrary> loaded = []() -> errors::Result<NotifyLibrary> {
    void* library = dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return errors::fail(fmt::format("could not load libnotify: {}", dlerror()));
    NotifyLibrary functions{};
    // The GLib functions come from libnotify's own dependencies.
    if (!bind(library, "notify_init", functions.init) || !bind(library, "notify_notification_new", functions.create) ||
        !bind(library, "notify_notification_set_urgency", functions.setUrgency) ||
        !bind(library, "notify_notification_show", functions.show) ||
        !bind(library, "g_object_unref", functions.unref) || !bind(library, "g_error_free", functions.freeError)) {
      return errors::fail(fmt::format("could not load libnotify: {}", dlerror()));
    }
    return functions;
  }();
  return loaded;
}

}  // namespace

errors::Status pushDesktopNotice(const std::string& title, const std::string& message) {
  const errors::Result<NotifyLibrary>& notify = notifyLibrary();
  if (!notify) return errors::fail(notify.error());
  // The application name is registered once for the whole process.
  static const bool registered = notify->init(notifierAppName);
  if (!registered) return errors::fail("could not register with the notification service");

  const std::unique_ptr<NotifyNotification, decltype(notify->unref)> notice(
      notify->create(title.c_str(), message.c_str(), nullptr), notify->unref);
  notify->setUrgency(notice.get(), NOTIFY_URGENCY_CRITICAL);

  GError* error = nullptr;
  if (notify->show(notice.get(), &error)) return {};
  const std::unique_ptr<GError, decltype(notify->freeError)> owned(error, notify->freeError);
  return errors::fail(owned ? owned->message : "the notice could not be shown");
}

}  // namespace client
