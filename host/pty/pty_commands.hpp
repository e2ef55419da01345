#pragma once

#include "bridge/command_table.hpp"
#include "pty/pty_map.hpp"

namespace tvr {

// spawn_pty, read_pty, write_pty, resize_pty, kill_pty and get_pty_cwd, and
// the pushed output's stream_pty and ack_pty, on the sessions of `ptys`,
// which must outlive the table.
void registerPtyCommands(CommandTable& table, PtyMap& ptys);

// Empties `ptys` at once and ends every shell as kill_pty does, on a
// background thread of its own, so the caller never waits for a shell.
void endAllPtySessions(PtyMap& ptys);

}  // namespace tvr
