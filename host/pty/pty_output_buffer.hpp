#pragma once
// Output a session's reader thread gathered and nobody has taken yet, as the
// terminal gave it (bytes). It is taken in one of two ways, never both: by
// read_pty, as text (polled), or by the push channel, as bytes (pushed); the
// first taker decides.
//
// The buffer is bounded by holding the reader back, not by dropping output:
// once `limit` bytes (or, pushed, kPushWindowLines lines) are held (untaken,
// and when pushed, delivered but not yet acknowledged by the page), the reader stops reading the terminal, the
// terminal's own buffer fills and the shell's writes wait, as they would for
// a slow terminal. Nothing is lost, and a session nobody drains costs a
// bounded amount of memory and no CPU.
//
// Pushed output goes to the page in deliveries: the reader wakes the taker
// (`wake`) at most once per frame, or at once when a delivery's worth has
// gathered, and the taker takes everything there is.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/utf8_chunk_decoder.hpp"

namespace tvr {

struct PushedOutput {
    std::string bytes;
    bool ended = false;  // the reader has ended and this is the last of it
};

class PtyOutputBuffer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kDefaultLimit = 1024 * 1024;
    // Once pushed, the bound is also counted in lines: the terminal widget's
    // time goes by lines as much as by bytes (a line of `yes` costs it about
    // as much as a line of 80 characters), and what is held is what Ctrl-C
    // during a flood waits for. A megabyte of long lines keeps the page busy
    // while the next comes; this many short lines is tens of milliseconds
    // of the widget's time, where a megabyte of them would be most of a second.
    static constexpr std::size_t kPushWindowLines = 16 * 1024;
    // A reader held back by the bound goes on once what is held has fallen
    // to this share of it, so a flood moves in deliveries of hundreds of
    // kilobytes, not in the page's acknowledgement batches.
    static constexpr std::size_t kResumeDivisor = 2;
    // A frame of the page: output that arrives within one goes in one delivery.
    static constexpr std::chrono::milliseconds kDeliveryInterval{16};
    // ... unless this much has gathered first.
    static constexpr std::size_t kDeliveryBytes = 64 * 1024;

    explicit PtyOutputBuffer(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // Reader thread: appends `bytes`, first waiting while the bound is
    // reached. Once abandoned, drops them instead.
    void append(std::string_view bytes);
    // Reader thread, after each read: wakes the taker when a delivery is due
    // (or, with `now`, whenever output waits).
    void deliverIfDue(bool now = false);
    // Reader thread: how long its next wait for the terminal may last so a
    // delivery held back to the frame is not late; -1 for no limit.
    int millisecondsUntilDue();

    // Polled: takes everything gathered so far as valid UTF-8 (a character
    // split between reads waits for its last bytes), leaving the buffer empty.
    // Answers nothing once the output is pushed.
    std::string take();
    // Polled: takes output until the reader has ended or `timeout` has
    // passed. Taking as it goes lets a reader held back by a full buffer
    // deliver its last chunks, which waiting alone would leave behind.
    std::string takeUntilEnd(std::chrono::milliseconds timeout);
    // Bytes held: untaken, plus delivered and unacknowledged.
    std::size_t pendingBytes();
    // Lines (line feeds) held, counted as bytes are; pushed output only.
    std::size_t pendingLines();

    // Main thread: the output is pushed from now on; `wake` (called on the
    // reader's thread, or on this one when output is waiting already) asks
    // for `takePushed`. False when read_pty has taken output already.
    bool startPush(std::function<void()> wake);
    bool pushed();
    // Everything gathered so far, which now counts as unacknowledged.
    PushedOutput takePushed();
    // The page has taken in `count` more bytes; the reader may go on.
    void acknowledge(std::size_t count);

    // The session is gone: nothing will be taken any more. Releases a waiting
    // reader so it can drain the terminal to its end.
    void abandon();

    // The reader thread calls this once its reads have ended.
    void markEnded();

private:
    bool deliveryDueLocked(Clock::time_point now, bool whateverTheFrame) const;
    std::size_t heldLocked() const { return bytes_.size() + unacknowledged_; }
    std::size_t heldLinesLocked() const { return lines_ + unacknowledgedLines_; }
    bool belowBoundLocked(std::size_t divisor) const;
    std::string decodeLocked();

    enum class Mode { Undecided, Polled, Pushed };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
    Utf8ChunkDecoder decoder_;
    Mode mode_ = Mode::Undecided;
    std::function<void()> wake_;
    bool wakePending_ = false;  // woken, and the taker has not come yet
    Clock::time_point lastWake_{};
    std::size_t unacknowledged_ = 0;
    // Line feeds in bytes_ (pushed output only).
    std::size_t lines_ = 0;
    // Deliveries not yet wholly acknowledged, oldest first: bytes and lines
    // left of each, so acknowledged bytes give back their lines.
    struct Delivered {
        std::size_t bytes, lines;
    };
    std::deque<Delivered> delivered_;
    std::size_t unacknowledgedLines_ = 0;
    bool abandoned_ = false;
    bool ended_ = false;
    bool endTaken_ = false;
    std::size_t limit_;
    std::size_t lineLimit_ = SIZE_MAX;  // no line bound while polled
};

}  // namespace tvr
