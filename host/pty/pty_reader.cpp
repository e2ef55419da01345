#include "pty/pty_reader.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "sys/retry_on_eintr.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {
namespace {

constexpr std::size_t kChunk = 4096;

void drainTerminal(UniqueFd reader, std::shared_ptr<PtyOutputBuffer> output, pid_t shell) {
    char chunk[kChunk];
    while (true) {
        // While a pushed delivery waits for the end of its frame, the wait for
        // more output lasts no longer than the frame.
        pollfd ready{reader.get(), POLLIN, 0};
        int count = retryOnEintr([&] { return ::poll(&ready, 1, output->millisecondsUntilDue()); });
        if (count < 0) break;
        if (count > 0) {
            ssize_t n = retryOnEintr([&] { return ::read(reader.get(), chunk, kChunk); });
            // 0 or an error ends the output; EIO is how the master reports that
            // every holder of the terminal side has gone.
            if (n <= 0) break;
            output->append(std::string_view(chunk, static_cast<std::size_t>(n)));
        }
        output->deliverIfDue();
    }
    if (output->pushed()) {
        // The last output goes now; the end waits for the shell (without
        // collecting it, which is the session's to do), so that the page
        // learns how it ended with it.
        output->deliverIfDue(true);
        siginfo_t info{};
        retryOnEintr([&] { return ::waitid(P_PID, static_cast<id_t>(shell), &info, WEXITED | WNOWAIT); });
    }
    output->markEnded();
}

}  // namespace

Result<std::monostate> startPtyReader(UniqueFd reader, std::shared_ptr<PtyOutputBuffer> output, pid_t shell) {
    try {
        std::thread(drainTerminal, std::move(reader), std::move(output), shell).detach();
    } catch (const std::system_error& error) {
        return fail(systemErrorText(error.code().value()));
    }
    return std::monostate{};
}

}  // namespace tvr
