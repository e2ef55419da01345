#pragma once
// Starting, polling and reaping child programs: the one place the host forks.
// No shell is involved: the program gets exactly the argument list it is given.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "bridge/result.hpp"
#include "sys/child_environment.hpp"

namespace tvr {

struct LaunchRequest {
    // A name without a slash is looked up along the host's PATH.
    std::string program;
    // argv[1..]; argv[0] is `program` as given.
    std::vector<std::string> args;
    // Descriptors that become the child's standard streams; -1 keeps the host's own.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // When set, the child leads a new session with this terminal as its
    // controlling terminal and all three standard streams.
    int terminalFd = -1;
    // Empty keeps the host's working directory.
    std::string workingDirectory;
    // Which environment the child gets (see sys/child_environment.hpp).
    ChildKind kind = ChildKind::Program;
};

// Starts the program with the child environment of its kind. Only descriptors named in
// the request reach the child; signal dispositions and the mask start at their
// defaults. A program that cannot be executed is a failure (the system's text),
// never a started process that dies at once.
Result<pid_t> launchProcess(const LaunchRequest& request);

// Non-blocking check whether a child has ended: its wait status once it has
// (which also collects it from the system), nothing while it runs. The error
// is the system's text.
Result<std::optional<int>> pollChild(pid_t pid);

// Collects a child the host has let go of, once it ends, on a detached thread,
// so released children do not linger as zombies.
void reapInBackground(pid_t pid);

}  // namespace tvr
