/*
 * Bytes move from the reader's append through bytes_ to one kind of taker, and mode_ settles
 * which: the first take or takeUntilEnd makes it Polled, startPush makes it Pushed, and it never
 * changes after that. Polled output goes through decoder_ and is then forgotten, while pushed
 * output leaves raw through takePushed and still counts as held until acknowledge gives it back.
 * One mutex guards all of this, and changed_ tells a blocked append or takeUntilEnd to look again.
 * wake_ is copied under the lock but called after its release, so that it may call back into the
 * buffer.
 */
#include "pty/pty_output_buffer.hpp"

#include <algorithm>
#include <utility>

namespace tvr {

// Both counts must be strictly below their share. With the default limit and divisor 2, 524288
// held bytes are not below it, and once pushed neither are 8192 lines.
bool PtyOutputBuffer::belowBoundLocked(std::size_t divisor) const {
    return heldLocked() < limit_ / divisor && heldLinesLocked() < lineLimit_ / divisor;
}

void PtyOutputBuffer::append(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    // The bound is tested before the new bytes are added, so what is held can pass it by one
    // call's worth: at 1048575 bytes a chunk of 4096 still goes in.
    if (!abandoned_ && !belowBoundLocked(1)) {
        if (deliveryDueLocked(Clock::now(), true)) {
            // About to wait for the page: what is here goes to it first, whatever
            // the frame, or the wait could outlast the page's acknowledgements.
            wakePending_ = true;
            lastWake_ = Clock::now();
            std::function<void()> wake = wake_;
            lock.unlock();
            wake();
            lock.lock();
        }
        // Pushed, the reader waits until well below the bound (see kResumeDivisor).
        changed_.wait(lock, [this] { return abandoned_ || belowBoundLocked(mode_ == Mode::Pushed ? kResumeDivisor : 1); });
    }
    // Tested again because abandon may have been what ended the wait.
    if (!abandoned_) {
        bytes_.append(bytes);
        if (mode_ == Mode::Pushed) lines_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    }
    lock.unlock();
    changed_.notify_all();
}

bool PtyOutputBuffer::deliveryDueLocked(Clock::time_point now, bool whateverTheFrame) const {
    // While a wake is pending no other is sent; output arriving meanwhile joins the delivery that
    // takePushed will collect.
    if (mode_ != Mode::Pushed || wakePending_ || abandoned_ || bytes_.empty()) return false;
    return whateverTheFrame || bytes_.size() >= kDeliveryBytes || now - lastWake_ >= kDeliveryInterval;
}

void PtyOutputBuffer::deliverIfDue(bool now) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        auto at = Clock::now();
        if (!deliveryDueLocked(at, now)) return;
        wakePending_ = true;
        lastWake_ = at;
        wake = wake_;
    }
    wake();
}

int PtyOutputBuffer::millisecondsUntilDue() {
    std::lock_guard lock(mutex_);
    if (mode_ != Mode::Pushed || wakePending_ || abandoned_ || bytes_.empty()) return -1;
    // Rounded up, so 5.5 ms left gives 6. Rounding down would turn the last fraction into 0 and
    // have the reader poll in a tight loop until the frame is over. An overdue delivery gives 0,
    // not a negative number, which poll takes as no limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(lastWake_ + kDeliveryInterval - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

std::string PtyOutputBuffer::decodeLocked() {
    std::string text = decoder_.append(bytes_);
    bytes_.clear();
    lines_ = 0;
    if (ended_) text += decoder_.finish();  // the reader's last bytes: nothing completes them now
    return text;
}

std::string PtyOutputBuffer::take() {
    std::string taken;
    {
        std::lock_guard lock(mutex_);
        if (mode_ == Mode::Pushed) return taken;
        mode_ = Mode::Polled;
        taken = decodeLocked();
    }
    changed_.notify_all();
    return taken;
}

std::size_t PtyOutputBuffer::pendingBytes() {
    std::lock_guard lock(mutex_);
    return heldLocked();
}

std::size_t PtyOutputBuffer::pendingLines() {
    std::lock_guard lock(mutex_);
    return heldLinesLocked();
}

std::string PtyOutputBuffer::takeUntilEnd(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    std::string taken;
    std::unique_lock lock(mutex_);
    if (mode_ == Mode::Pushed) return taken;
    mode_ = Mode::Polled;
    for (;;) {
        // Decoding comes before the test of ended_, so bytes that arrived together with the end
        // are still returned.
        taken += decodeLocked();
        changed_.notify_all();  // room again for a reader held by the bound
        if (ended_) break;
        if (!changed_.wait_until(lock, deadline, [this] { return ended_ || !bytes_.empty(); })) break;
    }
    return taken;
}

bool PtyOutputBuffer::startPush(std::function<void()> wake) {
    std::function<void()> wakeNow;
    {
        std::lock_guard lock(mutex_);
        if (mode_ == Mode::Polled) return false;
        // A second call succeeds but keeps the first wake.
        if (mode_ == Mode::Pushed) return true;
        mode_ = Mode::Pushed;
        lineLimit_ = kPushWindowLines;
        // append counts line feeds only once the output is pushed, so those already waiting are
        // counted here.
        lines_ = static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.end(), '\n'));
        wake_ = std::move(wake);
        // An end that came before pushing began needs a wake even with no bytes, since markEnded
        // has already run and found nobody to wake.
        if (!bytes_.empty() || ended_) {
            wakePending_ = true;
            lastWake_ = Clock::now();
            wakeNow = wake_;
        }
    }
    if (wakeNow) wakeNow();
    return true;
}

bool PtyOutputBuffer::pushed() {
    std::lock_guard lock(mutex_);
    return mode_ == Mode::Pushed;
}

PushedOutput PtyOutputBuffer::takePushed() {
    PushedOutput taken;
    {
        std::lock_guard lock(mutex_);
        // Cleared before the early return as well, since a flag left set would hold back later
        // wakes.
        wakePending_ = false;
        if (mode_ != Mode::Pushed || abandoned_ || endTaken_) return taken;
        taken.bytes = std::exchange(bytes_, {});
        unacknowledged_ += taken.bytes.size();
        // The delivery must be recorded before the next line sets lines_ to zero. Bytes and lines
        // only move from untaken to unacknowledged here, so the held totals stay the same and the
        // reader gains no room yet.
        if (!taken.bytes.empty()) delivered_.push_back({taken.bytes.size(), lines_});
        unacknowledgedLines_ += std::exchange(lines_, 0);
        taken.ended = ended_;
        // The end is handed out once; later calls return an empty result.
        endTaken_ = ended_;
    }
    return taken;
}

void PtyOutputBuffer::acknowledge(std::size_t count) {
    {
        std::lock_guard lock(mutex_);
        // Clamped so that a count larger than what is outstanding cannot wrap the unsigned total.
        unacknowledged_ -= std::min(count, unacknowledged_);
        // The lines of what is acknowledged: whole deliveries, and of one
        // taken in part the share its acknowledged bytes are of it.
        while (count > 0 && !delivered_.empty()) {
            Delivered& oldest = delivered_.front();
            std::size_t bytes = std::min(count, oldest.bytes);
            // Of a delivery of 1000 bytes and 10 lines, acknowledging 250 gives back 2 lines and
            // leaves 750 bytes and 8 lines. The last part gives back all the lines left, so
            // rounding loses none.
            std::size_t lines = bytes == oldest.bytes ? oldest.lines : oldest.lines * bytes / oldest.bytes;
            oldest.bytes -= bytes;
            oldest.lines -= lines;
            unacknowledgedLines_ -= lines;
            count -= bytes;
            if (oldest.bytes == 0) delivered_.pop_front();
        }
    }
    changed_.notify_all();
}

void PtyOutputBuffer::abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        bytes_ = {};
        // With every count at zero the bound no longer holds, and a late acknowledge finds nothing
        // to subtract.
        unacknowledged_ = 0;
        lines_ = unacknowledgedLines_ = 0;
        delivered_.clear();
        wake_ = nullptr;
    }
    changed_.notify_all();
}

void PtyOutputBuffer::markEnded() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        // The end goes at once, with whatever is left, whatever the frame.
        if (mode_ == Mode::Pushed && !abandoned_ && !wakePending_) {
            wakePending_ = true;
            lastWake_ = Clock::now();
            wake = wake_;
        }
    }
    changed_.notify_all();
    if (wake) wake();
}

}  // namespace tvr
