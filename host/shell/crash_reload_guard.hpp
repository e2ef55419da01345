#pragma once
// How often a crashed page is loaded again. Every reload ends the student's
// terminals and programs, so a page whose process dies after each load must
// not be reloaded without end: past the limit the window says so instead.

#include <chrono>
#include <deque>

namespace tvr {

class CrashReloadGuard {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxReloads = 3;
    static constexpr std::chrono::seconds kWindow{60};

    // A crash at `now`: true when the page may be loaded again, which then
    // counts as one of the reloads of the window.
    bool allowReload(Clock::time_point now) {
        while (!reloads_.empty() && now - reloads_.front() >= kWindow) reloads_.pop_front();
        if (static_cast<int>(reloads_.size()) >= kMaxReloads) return false;
        reloads_.push_back(now);
        return true;
    }

    // The student asked for the page again: the count starts afresh.
    void reset() { reloads_.clear(); }

private:
    std::deque<Clock::time_point> reloads_;
};

}  // namespace tvr
