#pragma once
// What the host keeps for its whole run: the two registries created at
// start-up, the means to emit an event to the page and to notify the desktop.

#include "bridge/desktop_notifier.hpp"
#include "bridge/event_emitter.hpp"
#include "commands/process_map.hpp"
#include "pty/pty_map.hpp"

namespace tvr {

struct HostState {
    ProcessMap processes;  // created first
    PtyMap ptys;
    EventEmitter emit = [](const std::string&, const Json&) {};
    DesktopNotifier notify;  // set by the window shell; none in tvr-commands
};

}  // namespace tvr
