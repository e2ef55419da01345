#pragma once
// Pushing bytes to the page (the PagePush of bridge/page_push.hpp) with
// WebKitGTK: each delivery goes to the web process as a user message holding
// the bytes, where a web-process extension of ours (web_process/) makes the
// page's Uint8Array of them through the script engine's own value interface
// and hands it to the page. No JSON text, no conversion to a string.
//
// A stream's bytes go through a ring of shared memory made for it once
// (page_byte_ring.hpp): its messages say only where the bytes lie. Bytes the
// ring has no room for go inside their message, as before. Rings belong to
// one page: the window drops them when another page commits or the web
// process ends, so a new page gets new rings.
//
// The extension is a module of its own that the web context must load, so
// pushing is offered only when its module is found: beside the executable
// (a build tree) or where the package installs it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <webkit2/webkit2.h>

#include "bridge/page_push.hpp"
#include "shell/gtk/main_thread_queue.hpp"
#include "shell/gtk/page_byte_ring.hpp"

namespace tvr::gtk {

// The folder holding the receiver's module, or none.
std::optional<std::string> pageBytesExtensionDirectory();

class GtkPagePush final : public PagePush {
public:
    // `view` answers the window's web view, or null once it has gone.
    GtkPagePush(std::shared_ptr<MainThreadQueue> mainThread, std::function<WebKitWebView*()> view)
        : mainThread_(std::move(mainThread)), view_(std::move(view)) {}
    ~GtkPagePush() override;
    GtkPagePush(const GtkPagePush&) = delete;
    GtkPagePush& operator=(const GtkPagePush&) = delete;

    // Always queued, even when called on the main thread: callers may hold
    // locks that `work` takes.
    void post(std::function<void()> work) override;
    bool deliver(std::uint32_t stream, std::string_view bytes, const std::optional<std::string>& end) override;
    void acknowledged(std::uint32_t stream, std::size_t count) override;
    void closed(std::uint32_t stream) override;

    // Main thread: the page's rings are of no more use (another page has
    // committed, or the web process has gone). With `tellPage`, the web
    // process is told to unmap them too.
    void dropRings(bool tellPage);

    // A ring's size: a pushed session's acknowledgement window (1 MiB, see
    // PtyOutputBuffer) and the read that may pass it, with room to spare.
    static constexpr std::size_t kRingBytes = 1024 * 1024 + 64 * 1024;
    // A ring a flood filled gives its pages back once it has been empty this
    // long (see PageByteRing::trim).
    static constexpr guint kTrimAfterSeconds = 2;

private:
    struct Ring {
        std::uint64_t number = 0;
        std::unique_ptr<PageByteRing> ring;  // null: the system gave none, bytes go inside messages
        // Deliveries not yet wholly acknowledged, oldest first: their bytes
        // left, and whether they lie in the ring.
        std::deque<std::pair<std::size_t, bool>> unacknowledged;
    };

    Ring& ringOf(WebKitWebView* view, std::uint32_t stream);
    void sendClose(WebKitWebView* view, std::uint64_t number);

    std::shared_ptr<MainThreadQueue> mainThread_;
    std::function<WebKitWebView*()> view_;
    std::unordered_map<std::uint32_t, Ring> rings_;
    std::uint64_t nextRing_ = 1;
    guint trimSource_ = 0;  // the pending trim of emptied rings, if any
};

}  // namespace tvr::gtk
