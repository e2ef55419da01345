#pragma once

#include "bridge/command_table.hpp"

namespace tvr {

// spawn_pty, read_pty, write_pty, resize_pty, kill_pty and get_pty_cwd.
void registerPtyCommands(CommandTable& table);

}  // namespace tvr
