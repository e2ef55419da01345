#pragma once
// The text caret rests, solid, once the window has had no input for the
// desktop's blink timeout (gtk-cursor-blink-timeout, 10 s by default), as
// GTK's own text fields do, and blinks again from the next key, click or
// touch. A blinking caret costs the web process a repaint of the window at
// every blink even where it cannot be seen (the terminal's input is a hidden
// field), so an idle window woke some 70 times a second for it.
//
// The web view takes its caret's blink period from the toolkit's
// gtk-cursor-blink-time, followed at run time, and nothing from the blink
// timeout. So at rest the app's own value of that setting becomes a period
// too long to end (the caret keeps the state it has), and input resets it to
// the desktop's value before the view sees the event, so the caret blinks
// again from that key. Turning gtk-cursor-blink off instead is no good: the
// view then either redraws the caret at every frame or leaves it hidden. The
// rest is timed from the caret's last restart (input moves it, and it starts
// shown) to the middle of a shown half-period, so a caret in a visible field
// rests shown. A desktop with blinking off is left as it is.

#include <gtk/gtk.h>

#include <cstdint>

namespace tvr::gtk {

// Milliseconds from the caret's last restart to its rest: the middle of the
// first shown half of a blink cycle that is at least `timeoutMs` after the
// restart. `blinkTimeMs` is one whole cycle (shown, then hidden).
std::int64_t caretRestDelay(std::int64_t timeoutMs, std::int64_t blinkTimeMs);

// Rests the caret of `view` (a web view in a toplevel window) as above, for
// as long as the view lives.
void restCaretWhenIdle(GtkWidget* view);

}  // namespace tvr::gtk
