#pragma once
// Output a session's reader thread gathered and read_pty has not taken yet.
//
// The buffer is bounded by holding the reader back, not by dropping text:
// once `limit` bytes wait untaken, the reader stops reading the terminal, the
// terminal's own buffer fills and the shell's writes wait, as they would for a
// slow terminal. Nothing is lost, and a session nobody drains costs a bounded
// amount of memory and no CPU.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace tvr {

class PtyOutputBuffer {
public:
    static constexpr std::size_t kDefaultLimit = 1024 * 1024;

    explicit PtyOutputBuffer(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // Reader thread: appends valid UTF-8, first waiting while `limit` bytes or
    // more are untaken. Once abandoned, drops the text instead.
    void append(std::string_view text);
    // Takes everything gathered so far, leaving the buffer empty.
    std::string take();
    std::size_t pendingBytes();

    // The session is gone: nothing will be taken any more. Releases a waiting
    // reader so it can drain the terminal to its end.
    void abandon();

    // The reader thread calls this once its reads have ended.
    void markEnded();
    // Takes output until the reader has ended or `timeout` has passed. Taking
    // as it goes lets a reader held back by a full buffer deliver its last
    // chunks, which waiting alone would leave behind.
    std::string takeUntilEnd(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    bool abandoned_ = false;
    bool ended_ = false;
    std::size_t limit_;
};

}  // namespace tvr
