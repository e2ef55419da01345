/*
 * Finds out whether a session's shell has ended and puts its wait status into words.
 */
#include "pty/pty_session.hpp"

#include <cstring>
#include <sys/wait.h>

#include "sys/process_launch.hpp"

namespace tvr {

Result<std::optional<int>> PtySession::pollShell() {
    if (shellWaitStatus) return shellWaitStatus;
    auto polled = pollChild(shellPid);
    // The system gives a child's status to one collecting wait only, so it is kept here for later
    // calls.
    if (polled && polled.value()) shellWaitStatus = polled.value();
    return polled;
}

std::string describeShellEnd(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        int sig = WTERMSIG(waitStatus);
        const char* description = ::strsignal(sig);
        return "Terminated by " + (description ? std::string(description) : "Signal " + std::to_string(sig));
    }
    int code = WEXITSTATUS(waitStatus);
    return code == 0 ? "Success" : "Exited with code " + std::to_string(code);
}

}  // namespace tvr
