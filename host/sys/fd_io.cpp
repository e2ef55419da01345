/*
 * Opens pipes and writes whole buffers, turning the errno of a failed call into a failed Result.
 */
#include "sys/fd_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sys/retry_on_eintr.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {

Result<PipeEnds> openPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(systemErrorText(errno));
    return PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Ten bytes taken as 4 and then 6 return 10; empty input returns 0 without a system call. A
// failure midway does not tell how much was already written.
Result<std::size_t> writeAll(int fd, std::string_view bytes, WriteTarget target) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.data() + done;
        std::size_t left = bytes.size() - done;
        ssize_t n = retryOnEintr([&] {
            // write has no such flag, so a pipe without a reader can still raise SIGPIPE.
            return target == WriteTarget::Socket ? ::send(fd, from, left, MSG_NOSIGNAL) : ::write(fd, from, left);
        });
        if (n < 0) return fail(systemErrorText(errno));
        // Nothing written without an error would repeat forever.
        if (n == 0) return fail(systemErrorText(EIO));
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace tvr
