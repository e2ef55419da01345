#pragma once
// Owned file descriptors and the small system-call helpers the process runner
// and the terminal sessions share. Every descriptor the host opens for a child
// or a terminal is opened close-on-exec and lives in a UniqueFd, so no path
// can leak it into a program the host starts.

#include <cerrno>
#include <string>
#include <unistd.h>
#include <utility>

#include "bridge/result.hpp"

namespace tvr {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Repeats a system call that a signal interrupted.
template <typename Call>
auto retryOnEintr(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// The C library's description of an error number ("No such file or directory").
std::string systemErrorText(int error);

struct PipeEnds {
    UniqueFd read, write;
};
// A close-on-exec pipe; the error is the system's text.
Result<PipeEnds> openPipe();

// Writes every byte, across partial writes and interruptions; the error is the system's text.
Result<std::size_t> writeAll(int fd, const char* data, std::size_t size);

}  // namespace tvr
