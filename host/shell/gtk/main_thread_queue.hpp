#pragma once
// Work handed to the thread that runs the window's event loop.
//
// GLib's own hand-over (g_main_context_invoke) runs the work on the calling
// thread when nobody owns the loop's context, which is the case once the loop
// has ended: a late reply or event would then touch the web view from a worker
// thread. This queue never does that: work posted from another thread waits
// for the loop, and once the loop has ended it is dropped.

#include <atomic>
#include <functional>
#include <memory>

namespace tvr::gtk {

class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
public:
    static std::shared_ptr<MainThreadQueue> create() { return std::shared_ptr<MainThreadQueue>(new MainThreadQueue()); }

    // Runs `work` on the loop's thread: at once when called there while the
    // loop runs, otherwise queued for it. Thread-safe.
    void post(std::function<void()> work);

    // The loop has ended: work still queued, and work posted later, is dropped.
    void close() { closed_ = true; }
    bool closed() const { return closed_; }

private:
    MainThreadQueue() = default;
    std::atomic<bool> closed_{false};
};

}  // namespace tvr::gtk
