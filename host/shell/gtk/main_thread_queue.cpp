#include "shell/gtk/main_thread_queue.hpp"

#include <glib.h>

namespace tvr::gtk {
namespace {

struct Job {
    std::shared_ptr<MainThreadQueue> queue;
    std::function<void()> work;
};

}  // namespace

void MainThreadQueue::post(std::function<void()> work) {
    if (closed_) return;
    if (g_main_context_is_owner(g_main_context_default())) {
        work();
        return;
    }
    // An idle source never runs on the caller: only an iteration of the loop runs it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            if (!job->queue->closed()) job->work();
            return G_SOURCE_REMOVE;
        },
        new Job{shared_from_this(), std::move(work)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

}  // namespace tvr::gtk
