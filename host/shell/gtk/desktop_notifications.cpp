/*
 * Shows notifications over D-Bus and turns clicks on them back into the caller's tags. show()
 * starts an asynchronous Notify call, and the answer brings the service's id, which is stored with
 * the tag in shown_. onSignal looks up that map: a click on a known id calls onClicked_ with its
 * tag, and a close removes the entry. The destructor cancels calls still waiting, because their
 * callbacks hold a plain pointer to the object.
 */
#include "shell/gtk/desktop_notifications.hpp"

#include <cstdio>

namespace tvr::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// A title or text longer than this is cut: no desktop shows more.
constexpr size_t kLongestText = 1000;

// The limit counts bytes, and the ellipsis comes on top of it.
std::string cut(const std::string& text) {
    if (text.size() <= kLongestText) return text;
    const char* end = nullptr;
    // `end` is left at the first character that is invalid or incomplete within the limit. A
    // two-byte character starting at offset 999 would need byte 1000 too, so the text is cut to
    // 999 bytes.
    g_utf8_validate(text.c_str(), kLongestText, &end);  // never inside a character
    return std::string(text.c_str(), end) + "…";
}

// One per Notify call, owned by that call's callback, which deletes it whether the call succeeded
// or failed.
struct PendingShow {
    DesktopNotifications* owner;
    std::string tag;
};

}  // namespace

DesktopNotifications::DesktopNotifications(GDBusConnection* bus, std::string appName, std::string desktopEntry,
                                           std::function<void(const std::string&)> onClicked)
    : bus_(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
      appName_(std::move(appName)),
      desktopEntry_(std::move(desktopEntry)),
      onClicked_(std::move(onClicked)),
      cancellable_(g_cancellable_new()) {
    if (bus_)
        subscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kService, nullptr, kPath, nullptr,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifications::onSignal,
                                                           this, nullptr);
}

DesktopNotifications::~DesktopNotifications() {
    // A cancelled call still runs its callback, but ends in the error branch, which does not touch
    // the owner.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (bus_) {
        g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
}

// True means only that the call was handed to the bus. The body is cut before it is escaped, so
// the cut cannot split an entity such as "&amp;".
Result<bool> DesktopNotifications::show(const std::string& tag, const std::string& title, const std::string& body) {
    if (!bus_) return fail("Desktop notifications are unavailable: no session bus");
    // Zero asks the service for a new notification; an id found in shown_ asks it to replace that
    // one.
    guint32 replaces = 0;
    for (const auto& [id, shownTag] : shown_)
        if (shownTag == tag) replaces = id;
    // The body may be read as markup; the page's text is shown as written.
    gchar* escapedBody = g_markup_escape_text(cut(body).c_str(), -1);
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");  // a click on the notification itself
    g_variant_builder_add(&actions, "s", "Open");
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktopEntry_.c_str()));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    // g_variant_new copies the strings and uses up both builders, so the escaped body can be freed
    // straight after. The last -1 leaves the display time to the service.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", appName_.c_str(), replaces, desktopEntry_.c_str(),
                                         cut(title).c_str(), escapedBody, &actions, &hints, -1);
    g_free(escapedBody);
    auto* pending = new PendingShow{this, tag};
    g_dbus_connection_call(
        bus_, kService, kPath, kService, "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        cancellable_,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<PendingShow*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) {
                guint32 id = 0;
                g_variant_get(reply, "(u)", &id);
                g_variant_unref(reply);
                // A replacement answered with the same id overwrites its own entry.
                pending->owner->shown_[id] = pending->tag;
            } else {
                // Cancelling is part of teardown, so it is not reported.
                if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                    std::fprintf(stderr, "Desktop notification not shown: %s\n", error->message);
                g_error_free(error);
            }
            delete pending;
        },
        pending);
    return true;
}

void DesktopNotifications::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                    GVariant* parameters, gpointer data) {
    auto* self = static_cast<DesktopNotifications*>(data);
    std::string_view name = signal;
    // The type is checked first because g_variant_get needs a value that matches its format
    // string.
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        auto shown = self->shown_.find(id);
        // The service may also signal about other programs' notifications; their ids are not in
        // shown_ and stop here.
        if (shown == self->shown_.end() || std::string_view(action) != "default") return;
        // Copied so that the callback's argument does not depend on the map entry. The entry
        // itself stays until the service reports the notification closed.
        std::string tag = shown->second;
        if (self->onClicked_) self->onClicked_(tag);
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        self->shown_.erase(id);
    }
}

}  // namespace tvr::gtk
