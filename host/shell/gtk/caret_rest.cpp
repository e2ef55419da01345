#include "shell/gtk/caret_rest.hpp"

#include <algorithm>

namespace tvr::gtk {
namespace {

constexpr const char* kBlinkTime = "gtk-cursor-blink-time";

struct CaretRest {
    GtkSettings* settings = gtk_settings_get_default();
    std::int64_t lastInputUs = g_get_monotonic_time();
    std::int64_t restDelayMs = 0;  // from lastInputUs, taken at the input
    guint timer = 0;
    bool resting = false;

    ~CaretRest() {
        if (timer) g_source_remove(timer);
        if (resting) gtk_settings_reset_property(settings, kBlinkTime);
    }

    bool blinks() const {
        gboolean blink = TRUE;
        g_object_get(settings, "gtk-cursor-blink", &blink, nullptr);
        return blink;
    }

    // The desktop's values, read while the caret is not resting.
    std::int64_t delayFromNow() const {
        gint blinkTime = 1200, timeout = 10;
        g_object_get(settings, kBlinkTime, &blinkTime, "gtk-cursor-blink-timeout", &timeout, nullptr);
        return caretRestDelay(std::int64_t{timeout} * 1000, blinkTime);
    }

    void arm(std::int64_t ms) {
        timer = g_timeout_add(static_cast<guint>(std::clamp<std::int64_t>(ms, 1, G_MAXINT32)), &CaretRest::onTimer, this);
    }

    // Cheap at every key: the timer is left running and, when it fires
    // early, set again for the time that is left.
    void input() {
        if (resting) {
            gtk_settings_reset_property(settings, kBlinkTime);
            resting = false;
        }
        lastInputUs = g_get_monotonic_time();
        restDelayMs = delayFromNow();
        if (!timer) arm(restDelayMs);
    }

    static gboolean onTimer(gpointer data) {
        auto* self = static_cast<CaretRest*>(data);
        self->timer = 0;
        std::int64_t left = self->restDelayMs - (g_get_monotonic_time() - self->lastInputUs) / 1000;
        if (left > 0) self->arm(left);
        else if (self->blinks()) {
            g_object_set(self->settings, kBlinkTime, G_MAXINT, nullptr);
            self->resting = true;
        }
        return G_SOURCE_REMOVE;
    }

    static gboolean onEvent(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<CaretRest*>(data)->input();
        return FALSE;  // the view handles it as ever
    }
};

}  // namespace

std::int64_t caretRestDelay(std::int64_t timeoutMs, std::int64_t blinkTimeMs) {
    blinkTimeMs = std::max<std::int64_t>(blinkTimeMs, 2);
    std::int64_t quarter = blinkTimeMs / 4;
    std::int64_t cycles = std::max<std::int64_t>(0, (timeoutMs - quarter + blinkTimeMs - 1) / blinkTimeMs);
    return cycles * blinkTimeMs + quarter;
}

void restCaretWhenIdle(GtkWidget* view) {
    auto* rest = new CaretRest();
    rest->restDelayMs = rest->delayFromNow();
    rest->arm(rest->restDelayMs);
    // Connected before the view's own handlers, which run last: the setting
    // is back before the view handles the event.
    for (const char* signal : {"key-press-event", "button-press-event", "touch-event", "focus-in-event"})
        g_signal_connect(view, signal, G_CALLBACK(&CaretRest::onEvent), rest);
    g_object_set_data_full(G_OBJECT(view), "tvr-caret-rest", rest,
                           [](gpointer data) { delete static_cast<CaretRest*>(data); });
}

}  // namespace tvr::gtk
