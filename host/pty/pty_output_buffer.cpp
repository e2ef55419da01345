#include "pty/pty_output_buffer.hpp"

#include <utility>

namespace tvr {

void PtyOutputBuffer::append(std::string_view text) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return abandoned_ || text_.size() < limit_; });
    if (!abandoned_) text_.append(text);
    lock.unlock();
    changed_.notify_all();
}

std::string PtyOutputBuffer::take() {
    std::string taken;
    {
        std::lock_guard lock(mutex_);
        taken = std::exchange(text_, {});
    }
    changed_.notify_all();
    return taken;
}

std::size_t PtyOutputBuffer::pendingBytes() {
    std::lock_guard lock(mutex_);
    return text_.size();
}

void PtyOutputBuffer::abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        text_ = {};
    }
    changed_.notify_all();
}

void PtyOutputBuffer::markEnded() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

std::string PtyOutputBuffer::takeUntilEnd(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string taken;
    std::unique_lock lock(mutex_);
    for (;;) {
        taken.append(text_);
        text_.clear();
        changed_.notify_all();  // room again for a reader held by the bound
        if (ended_) break;
        if (!changed_.wait_until(lock, deadline, [this] { return ended_ || !text_.empty(); })) break;
    }
    return taken;
}

}  // namespace tvr
