#pragma once
// Memory and start-up settings of the web view, chosen once at start.
//
// Accelerated compositing draws the page through OpenGL. With a hardware GL
// that helps video and animation; where the only GL is a software renderer
// (llvmpipe on machines without a GPU) it costs about 90 MB and buys nothing
// visible, so it is turned off there. TVR_COMPOSITING=on|off forces either
// way; unset or "auto" decides from the machine's GL devices.

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace tvr::gtk {

enum class Compositing { Auto, On, Off };

// The setting's value; none for a value it does not know.
std::optional<Compositing> parseCompositing(std::string_view value);

// Cache model of a single-document application: no back-forward page cache
// and a small memory cache.
void tuneWebContext(WebKitWebContext* context);

// Whether the web view composites through GL: TVR_COMPOSITING, or the
// automatic choice from the machine's GL devices. Asked once, before GTK starts.
bool wantsCompositing();

// gtk_init_check, with GDK's GL left unprobed when the view draws without
// compositing: nothing in the window then uses it, and the probe loads and
// starts a GLX driver on the way to the first frame. The environment is
// as before once it returns, so no child process inherits the switch.
bool initGtk(bool compositing);

// When the view draws without compositing the window process never uses GL,
// yet WebKit starts EGL there while the web context is built, which loads the
// software GL driver and its LLVM (~12 MB, most of it private relocations).
// From construction to end(), and only then, the process's first EGL start
// is pointed at no GL vendor: it finds no driver and the window draws as
// before. Ended before the web process starts, which does need EGL, so it
// and every later child keep the machine's drivers. A vendor list the user
// set is left alone.
class WindowWithoutGl {
public:
    explicit WindowWithoutGl(bool compositing);
    ~WindowWithoutGl() { end(); }
    WindowWithoutGl(const WindowWithoutGl&) = delete;
    WindowWithoutGl& operator=(const WindowWithoutGl&) = delete;
    void end();

private:
    bool setHere_ = false;
};

// Applies the compositing choice to the view's settings, and turns off the
// web APIs the page does not use and would pay for at start.
void tuneWebView(WebKitSettings* settings, bool compositing);

}  // namespace tvr::gtk
