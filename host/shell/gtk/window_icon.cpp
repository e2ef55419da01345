#include "shell/gtk/window_icon.hpp"

#include <cstdio>
#include <initializer_list>

namespace tvr::gtk {

// The brand mark at 256 px as PNG, generated from packaging/icons/tavrel-student.svg.
extern const unsigned char kWindowIconPng[];
extern const unsigned int kWindowIconPngSize;

void setWindowIcon(GtkWindow* window) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    if (!loader || !gdk_pixbuf_loader_write(loader, kWindowIconPng, kWindowIconPngSize, &error) ||
        !gdk_pixbuf_loader_close(loader, &error)) {
        std::fprintf(stderr, "Window icon not set: %s\n", error ? error->message : "no PNG loader");
        if (error) g_error_free(error);
        if (loader) g_object_unref(loader);
        return;
    }
    GdkPixbuf* full = gdk_pixbuf_loader_get_pixbuf(loader);
    // The sizes window lists and task bars ask for; they pick the nearest.
    GList* icons = nullptr;
    for (int size : {16, 32, 48, 64, 128}) {
        icons = g_list_append(icons, gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR));
    }
    icons = g_list_append(icons, g_object_ref(full));
    gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
    g_object_unref(loader);
}

}  // namespace tvr::gtk
