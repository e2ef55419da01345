#pragma once
// The window's icon: the brand mark of the desktop entry, drawn into the
// executable at build time, so the window has it whether or not the app is
// installed.

#include <gtk/gtk.h>

namespace tvr::gtk {

void setWindowIcon(GtkWindow* window);

}  // namespace tvr::gtk
