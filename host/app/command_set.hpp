#pragma once

#include "app/host_state.hpp"
#include "bridge/command_table.hpp"

namespace tvr {

// Every native command the page may call, working on `state`, which must
// outlive the table and every call it starts.
CommandTable buildCommandTable(HostState& state);

}  // namespace tvr
