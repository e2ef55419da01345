/*
 * Restores a window's size, place and maximised state from a small text file and keeps that file
 * up to date while the window lives. At start the saved text is parsed, fitted to the present
 * monitors and applied to the window, and the result seeds a heap-held record shared by the signal
 * handlers. Each handler updates the record and restarts a timer, so the file is written once
 * changes pause. Destroying the window flushes a pending write and frees the record.
 */
#include "shell/gtk/window_memory.hpp"

#include <gdk/gdkx.h>

#include <cstdio>

#include "shell/gtk/window_placement.hpp"

namespace tvr::gtk {
namespace {

// Moves and resizes come in bursts while the student drags; one write after.
constexpr guint kSaveDelayMs = 500;

struct Memory {
    std::string path;
    WindowPlacementState state;
    // Text last read from or written to the file; a save that would produce the same text is
    // skipped.
    std::string written;
    // Source id of the pending save, or 0 when none is waiting.
    guint timer = 0;
};

std::vector<Rect> currentMonitors(GdkDisplay* display) {
    std::vector<Rect> monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); i++) {
        GdkRectangle g;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
        monitors.push_back({g.x, g.y, g.width, g.height});
    }
    return monitors;
}

// Wayland tells a window nothing of where it is; X11 does.
bool positionsKnown(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget));
#else
    return false;
#endif
}

// Writes at once and cancels a pending timer, so that the destroy handler can call it and then
// free the record without a later callback touching it.
void save(Memory* memory) {
    if (memory->timer) g_source_remove(memory->timer);
    memory->timer = 0;
    std::string text = windowPlacementText(memory->state);
    if (text == memory->written) return;
    gchar* folder = g_path_get_dirname(memory->path.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    GError* error = nullptr;
    if (g_file_set_contents(memory->path.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
        // Updated only on success, so a failed write is tried again at the next save.
        memory->written = std::move(text);
    } else {
        std::fprintf(stderr, "Window placement not saved: %s\n", error->message);
        g_error_free(error);
    }
}

// Each call restarts the delay: events at 0, 200 and 400 ms give one write at about 900 ms.
void saveSoon(Memory* memory) {
    if (memory->timer) g_source_remove(memory->timer);
    memory->timer = g_timeout_add(kSaveDelayMs, +[](gpointer data) -> gboolean {
        auto* memory = static_cast<Memory*>(data);
        // Cleared first, or save() would remove the very source that is now running.
        memory->timer = 0;
        save(memory);
        return G_SOURCE_REMOVE;
    }, memory);
}

// False also while the widget has no GdkWindow yet.
bool snapped(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    constexpr int states = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED |
                           GDK_WINDOW_STATE_ICONIFIED;
    return window && (gdk_window_get_state(window) & states);
}

// The size and place to come back to are those of the window as the student
// sized it, not maximised, full-screen, tiled or minimised.
gboolean onConfigure(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* memory = static_cast<Memory*>(data);
    if (snapped(widget)) return FALSE;
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_get_size(window, &memory->state.width, &memory->state.height);
    // Where positions are unknown, the x and y from the start are kept.
    if (positionsKnown(widget)) {
        int x = 0, y = 0;
        gtk_window_get_position(window, &x, &y);
        memory->state.x = x;
        memory->state.y = y;
    }
    memory->state.monitors = currentMonitors(gtk_widget_get_display(widget));
    saveSoon(memory);
    return FALSE;
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* memory = static_cast<Memory*>(data);
    // Other state changes, such as focus, leave the record alone and start no save.
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
        memory->state.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        saveSoon(memory);
    }
    return FALSE;
}

}  // namespace

std::string windowPlacementPath(const std::string& packageName) {
    gchar* path = g_build_filename(g_get_user_data_dir(), packageName.c_str(), "window-state.json", nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

void rememberWindowPlacement(GtkWindow* window, const std::string& path, const WindowConfig& config) {
    auto* memory = new Memory{path, {}, {}, 0};
    std::optional<WindowPlacementState> saved;
    gchar* text = nullptr;
    gsize length = 0;
    if (g_file_get_contents(path.c_str(), &text, &length, nullptr)) {
        saved = parseWindowPlacement(std::string_view(text, length));
        memory->written.assign(text, length);
        g_free(text);
    }
    std::vector<Rect> monitors = currentMonitors(gtk_widget_get_display(GTK_WIDGET(window)));
    Placement placement = placeWindow(saved, monitors, config.width, config.height, config.minWidth,
                                      config.minHeight);
    gtk_window_set_default_size(window, placement.width, placement.height);
    if (placement.x && placement.y && positionsKnown(GTK_WIDGET(window))) {
        gtk_window_move(window, *placement.x, *placement.y);
    } else {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    if (placement.maximized) gtk_window_maximize(window);
    // Seeded with the unmaximised size, so a window that stays maximised still saves a size to
    // come back to.
    memory->state = {placement.width, placement.height, placement.x, placement.y, placement.maximized, monitors};

    g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), memory);
    g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), memory);
    // The last change is written before the window is gone.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* memory = static_cast<Memory*>(data);
                         // With no timer waiting, there is no unsaved change to flush.
                         if (memory->timer) save(memory);
                         delete memory;
                     }),
                     memory);
}

}  // namespace tvr::gtk
