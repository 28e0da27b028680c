#include <libnotify/notify.h>

#include <memory>

#include "client/dialogs.hpp"

namespace client {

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
