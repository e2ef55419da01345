#pragma once
// Reads a /proc/<pid>/stat file for the tests. A process can vanish between
// opening the file and reading it (the read then fails with ESRCH); that reads
// as an empty text, never as an exception.

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace tvr::test {

inline std::string readProcStat(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0) text.clear();
        break;
    }
    ::close(fd);
    return text;
}

}  // namespace tvr::test
