#pragma once

#include "bridge/command_table.hpp"

namespace tvr {

// run_command, spawn_process, kill_process and is_process_running.
void registerProcessCommands(CommandTable& table);

}  // namespace tvr
