#pragma once
// Keystrokes on their way to a session's terminal.
//
// A write to the terminal blocks while its input queue is full (the shell's
// foreground program is not reading). Doing that on the main thread would
// freeze the window, so input is queued here and written, in order, by a
// thread of the session's own.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/result.hpp"
#include "sys/unique_fd.hpp"

namespace tvr {

class PtyInputWriter : public std::enable_shared_from_this<PtyInputWriter> {
public:
    // Starts the writer thread on its own descriptor of the controlling side.
    static Result<std::shared_ptr<PtyInputWriter>> start(int masterFd);

    // Queues all of `data`. Answers the error text of an earlier write that
    // failed (once), so a failure still reaches a caller.
    std::optional<std::string> queue(std::string_view data);

    // The session is gone: input not yet written is dropped.
    void stop();

    explicit PtyInputWriter(UniqueFd fd) : fd_(std::move(fd)) {}

private:
    void run();

    UniqueFd fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    std::optional<std::string> error_;
    bool stopped_ = false;
};

}  // namespace tvr
