#pragma once
// A text caret that does not blink. The web view blinks the caret of the
// focused text field, and the terminal's keyboard input is such a field
// (invisible: the terminal draws its own cursor), so for as long as the
// terminal has the focus the caret's blink would wake the web and window
// processes twice a second to repaint nothing visible, which is most of what
// an idle class costs. The engine follows GTK's setting and not GTK's own end
// to blinking after a quiet spell, so the window turns blinking off.

namespace tvr::gtk {

// Call once GTK has started, before the web view's process does.
void steadyTextCaret();

}  // namespace tvr::gtk
