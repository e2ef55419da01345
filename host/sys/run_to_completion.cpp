#include "sys/run_to_completion.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include "bridge/large_buffer.hpp"
#include "sys/fd_io.hpp"
#include "sys/process_launch.hpp"
#include "sys/retry_on_eintr.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Appends what is ready on `fd` to `into`; false once the stream has ended.
bool readAvailable(int fd, std::string& into) {
    char chunk[kReadChunk];
    ssize_t n = retryOnEintr([&] { return ::read(fd, chunk, kReadChunk); });
    if (n > 0) {
        reserveMore(into, static_cast<std::size_t>(n));
        into.append(chunk, static_cast<std::size_t>(n));
    }
    return n > 0;
}

}  // namespace

Result<CollectedOutput> runToCompletion(const std::string& program, const std::vector<std::string>& args,
                                        std::optional<std::chrono::milliseconds> timeLimit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeLimit ? Clock::now() + *timeLimit : Clock::time_point::max();
    UniqueFd noInput(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!noInput.valid()) return fail(systemErrorText(errno));
    auto out = openPipe();
    if (!out) return fail(out.error());
    auto err = openPipe();
    if (!err) return fail(err.error());

    LaunchRequest request;
    request.program = program;
    request.args = args;
    request.stdinFd = noInput.get();
    request.stdoutFd = out.value().write.get();
    request.stderrFd = err.value().write.get();
    auto pid = launchProcess(request);
    if (!pid) return fail(pid.error());
    // Only the child holds the write ends now, so end of input means it closed them.
    noInput.reset();
    out.value().write.reset();
    err.value().write.reset();

    CollectedOutput collected;
    pollfd streams[2] = {{out.value().read.get(), POLLIN, 0}, {err.value().read.get(), POLLIN, 0}};
    std::string* buffers[2] = {&collected.standardOutput, &collected.standardError};
    int open = 2;
    while (open > 0) {
        int wait = -1;
        if (timeLimit) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                // It may be stuck where even SIGKILL waits (an unresponsive
                // network mount), so it is collected in the background.
                ::kill(pid.value(), SIGKILL);
                reapInBackground(pid.value());
                return fail("timed out after " + std::to_string(timeLimit->count()) + " ms");
            }
            wait = static_cast<int>(left);
        }
        if (retryOnEintr([&] { return ::poll(streams, 2, wait); }) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            if (!readAvailable(streams[i].fd, *buffers[i])) {
                streams[i].fd = -1;  // poll skips negative descriptors
                --open;
            }
        }
    }
    // Closed before the wait: should polling ever fail, the child gets a broken
    // pipe instead of stalling on a full one while we wait for it.
    out.value().read.reset();
    err.value().read.reset();
    retryOnEintr([&] { return ::waitpid(pid.value(), &collected.waitStatus, 0); });
    return collected;
}

}  // namespace tvr
