#pragma once

#include "bridge/command_table.hpp"
#include "pty/pty_map.hpp"

namespace tvr {

// stream_pty and ack_pty: a session's output pushed to the page as bytes
// through `ptys.push`, with flow control by the page's acknowledgements.
void registerPtyStreamCommands(CommandTable& table, PtyMap& ptys);

}  // namespace tvr
