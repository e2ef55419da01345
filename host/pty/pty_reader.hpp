#pragma once
// The reader thread of a session: drains the terminal's output into the
// session's buffer until the output ends.

#include <memory>
#include <sys/types.h>
#include <variant>

#include "bridge/result.hpp"
#include "sys/unique_fd.hpp"
#include "pty/pty_output_buffer.hpp"

namespace tvr {

// Starts the detached reader thread; fails with the system's text when no
// thread can be started. `shell` is the session's shell: pushed output ends
// only once it has ended too, so the end can carry its status.
Result<std::monostate> startPtyReader(UniqueFd reader, std::shared_ptr<PtyOutputBuffer> output, pid_t shell);

}  // namespace tvr
