#pragma once

#include "bridge/command_table.hpp"
#include "commands/process_map.hpp"

namespace tvr {

// run_command, spawn_process, kill_process and is_process_running, on the
// children of `processes`, which must outlive the table.
void registerProcessCommands(CommandTable& table, ProcessMap& processes);

}  // namespace tvr
