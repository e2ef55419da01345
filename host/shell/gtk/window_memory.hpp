#pragma once
// The window reopens where the student left it: size, position and
// maximised state are read from a file in the user's data folder before the
// window shows, and written there again a moment after each change and when
// the window goes.

#include <gtk/gtk.h>

#include <string>

#include "shell/shell.hpp"

namespace tvr::gtk {

// <user data folder>/<packageName>/window-state.json
std::string windowPlacementPath(const std::string& packageName);

// Sizes and places `window` (not yet shown) from `path`, or as `config` says
// when there is nothing usable there, and keeps `path` up to date.
void rememberWindowPlacement(GtkWindow* window, const std::string& path, const WindowConfig& config);

}  // namespace tvr::gtk
