// Handing work to the window's event loop, with GLib's real main loop.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <thread>

#include "shell/gtk/main_thread_queue.hpp"

namespace tvr::gtk {
namespace {

TEST(MainThreadQueue, WorkFromAnotherThreadRunsOnTheLoopsThread) {
    auto queue = MainThreadQueue::create();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread::id ranOn;
    std::thread worker([&] {
        queue->post([&] {
            ranOn = std::this_thread::get_id();
            g_main_loop_quit(loop);
        });
    });
    g_main_loop_run(loop);
    worker.join();
    g_main_loop_unref(loop);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The window has closed: a reply or event that arrives late must not run at
// all, and above all not on the worker thread that delivers it.
TEST(MainThreadQueue, WorkAfterTheLoopHasEndedIsDropped) {
    auto queue = MainThreadQueue::create();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_idle_add(+[](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    queue->close();

    std::atomic<bool> ran{false};
    std::thread([&] { queue->post([&] { ran = true; }); }).join();
    EXPECT_FALSE(ran) << "ran on the worker thread";
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ran) << "ran after the loop had ended";
}

}  // namespace
}  // namespace tvr::gtk
