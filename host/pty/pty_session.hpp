#pragma once
// One terminal session: the user's shell on the terminal side of a
// pseudo-terminal pair, and what the host keeps of it.

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "bridge/result.hpp"
#include "sys/unique_fd.hpp"
#include "pty/pty_input_writer.hpp"
#include "pty/pty_output_buffer.hpp"

namespace tvr {

struct PtySession {
    PtySession() = default;
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    // Lets the reader thread drain the terminal to its end without keeping output.
    ~PtySession() {
        if (output) output->abandon();
        if (input) input->stop();
    }

    // The controlling side: keystrokes are written to it and the size set on it.
    UniqueFd master;
    // Shared with the session's reader thread.
    std::shared_ptr<PtyOutputBuffer> output;
    // Started by the first write_pty; shared with its writer thread.
    std::shared_ptr<PtyInputWriter> input;
    pid_t shellPid = -1;
    // The shell's wait status once a poll has collected it.
    std::optional<int> shellWaitStatus;
    // Set once, by the first read_pty that finds the shell ended.
    std::optional<std::string> statusText;

    // Non-blocking check of the shell's end; remembers a collected status, so
    // later calls answer it again instead of asking the system.
    Result<std::optional<int>> pollShell();
};

// "Success", "Exited with code n" or "Terminated by " + the signal's description.
std::string describeShellEnd(int waitStatus);

}  // namespace tvr
