#pragma once
// The registry of child processes started for the page, keyed by process id,
// behind one mutex.

#include <cstdint>
#include <mutex>
#include <sys/types.h>
#include <unordered_map>

namespace tvr {

struct ChildProcess {
    pid_t pid = -1;
    // Set once a poll has collected the child's exit status; from then on the
    // host never signals that pid again (it may belong to someone else).
    bool endSeen = false;
    // The collected wait status; meaningful once endSeen.
    int waitStatus = 0;
};

struct ProcessMap {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, ChildProcess> children;
};

// Exit handling, and a page replaced by a new one: empties the registry under
// its lock and sends SIGKILL to every child whose end was not seen, without
// waiting for any of them.
void killChildrenAtExit(ProcessMap& processes);

}  // namespace tvr
