#pragma once
// Pipes and complete writes on descriptors; errors are the system's text.

#include <cstddef>
#include <string_view>

#include "bridge/result.hpp"
#include "sys/unique_fd.hpp"

namespace tvr {

struct PipeEnds {
    UniqueFd read, write;
};
// A close-on-exec pipe.
Result<PipeEnds> openPipe();

enum class WriteTarget {
    Stream,  // a pipe, file or terminal
    Socket,  // a peer that has gone away is an error, never SIGPIPE
};

// Writes every byte, across partial writes and interruptions.
Result<std::size_t> writeAll(int fd, std::string_view bytes, WriteTarget target = WriteTarget::Stream);

}  // namespace tvr
