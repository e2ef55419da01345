#pragma once
// Pushing bytes to the page (the PagePush of bridge/page_push.hpp) with
// WebKitGTK: each delivery goes to the web process as a user message holding
// the bytes, where a web-process extension of ours (web_process/) makes the
// page's Uint8Array of them through the script engine's own value interface
// and hands it to the page. No JSON text, no conversion to a string.
//
// The extension is a module of its own that the web context must load, so
// pushing is offered only when its module is found: beside the executable
// (a build tree) or where the package installs it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "bridge/page_push.hpp"
#include "shell/gtk/main_thread_queue.hpp"

namespace tvr::gtk {

// The folder holding the receiver's module, or none.
std::optional<std::string> pageBytesExtensionDirectory();

class GtkPagePush final : public PagePush {
public:
    // `view` answers the window's web view, or null once it has gone.
    GtkPagePush(std::shared_ptr<MainThreadQueue> mainThread, std::function<WebKitWebView*()> view)
        : mainThread_(std::move(mainThread)), view_(std::move(view)) {}

    // Always queued, even when called on the main thread: callers may hold
    // locks that `work` takes.
    void post(std::function<void()> work) override;
    bool deliver(std::uint32_t stream, std::string_view bytes, const std::optional<std::string>& end) override;

private:
    std::shared_ptr<MainThreadQueue> mainThread_;
    std::function<WebKitWebView*()> view_;
};

}  // namespace tvr::gtk
