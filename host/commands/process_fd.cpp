/*
 * Wraps descriptor calls so that failures come back as readable text.
 */
#include "commands/process_fd.hpp"

#include <cstring>
#include <fcntl.h>

namespace tvr {

std::string systemErrorText(int error) {
    const char* text = ::strerrordesc_np(error);
    // An unknown number has no description: 9999 gives "Unknown error 9999".
    return text ? text : "Unknown error " + std::to_string(error);
}

Result<PipeEnds> openPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(systemErrorText(errno));
    return PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Result<std::size_t> writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // Resumes after a partial write: 4 of 10 bytes written leaves 6, from offset 4.
        ssize_t n = retryOnEintr([&] { return ::write(fd, data + done, size - done); });
        if (n < 0) return fail(systemErrorText(errno));
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace tvr
