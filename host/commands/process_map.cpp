#include "commands/process_map.hpp"

#include <csignal>
#include <utility>

namespace tvr {

void killChildrenAtExit(ProcessMap& processes) {
    std::unordered_map<std::uint32_t, ChildProcess> taken;
    {
        std::lock_guard lock(processes.mutex);
        taken = std::exchange(processes.children, {});
    }
    for (const auto& [pid, child] : taken) {
        if (child.endSeen || child.pid <= 0) continue;
        ::kill(child.pid, SIGKILL);  // a failure leaves the child running; exit goes on
    }
}

}  // namespace tvr
