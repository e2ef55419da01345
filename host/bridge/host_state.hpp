#pragma once
// The shared state the bridge hands to commands: the two registries created at
// start-up and the means to emit an event to the page.

#include <functional>
#include <string>

#include "bridge/arguments.hpp"
#include "commands/process_map.hpp"
#include "pty/pty_map.hpp"

namespace tvr {

// Emits a named event with a JSON payload to every listener of the page.
// Callable from any thread.
using EventEmitter = std::function<void(const std::string& name, const Json& payload)>;

struct HostState {
    ProcessMap processes;  // created first
    PtyMap ptys;
    EventEmitter emit = [](const std::string&, const Json&) {};
};

}  // namespace tvr
