#pragma once
// Desktop notifications through the desktop's own notification service
// (org.freedesktop.Notifications on the session bus, which GNOME, KDE, Xfce
// and the small notification daemons all serve). Each notification carries
// a tag of the page's choosing; a click on it reports that tag back.

#include <gio/gio.h>

#include <functional>
#include <map>
#include <string>

#include "bridge/result.hpp"

namespace tvr::gtk {

class DesktopNotifications {
public:
    // `bus` may be null (no session bus): show() then fails with the reason.
    // `desktopEntry` names the app's desktop file, without ".desktop".
    DesktopNotifications(GDBusConnection* bus, std::string appName, std::string desktopEntry,
                         std::function<void(const std::string& tag)> onClicked);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Sends the notification; a later one with the same tag replaces it. The
    // service answers later: a failure then is one line on standard error.
    Result<bool> show(const std::string& tag, const std::string& title, const std::string& body);

private:
    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                         GVariant* parameters, gpointer data);

    GDBusConnection* bus_ = nullptr;
    std::string appName_, desktopEntry_;
    std::function<void(const std::string&)> onClicked_;
    guint subscription_ = 0;
    std::map<guint32, std::string> shown_;   // the service's id to the tag
    GCancellable* cancellable_ = nullptr;    // pending answers of a service that outlives us
};

}  // namespace tvr::gtk
