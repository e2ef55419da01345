/*
 * Switches off GTK's cursor-blink setting, or does nothing when no default settings exist.
 */
#include "shell/gtk/steady_caret.hpp"

#include <gtk/gtk.h>

namespace tvr::gtk {

void steadyTextCaret() {
    if (GtkSettings* settings = gtk_settings_get_default()) g_object_set(settings, "gtk-cursor-blink", FALSE, nullptr);
}

}  // namespace tvr::gtk
