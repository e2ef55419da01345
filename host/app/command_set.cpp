/*
 * Gathers the host's native commands into one table by letting each command group register itself
 * with the part of the state it works on, then returns the table for dispatch.
 */
#include "app/command_set.hpp"

#include "commands/notification_command.hpp"
#include "commands/oauth_listener.hpp"
#include "commands/process_commands.hpp"
#include "commands/teaching_assistant.hpp"
#include "pty/pty_commands.hpp"

namespace tvr {

CommandTable buildCommandTable(HostState& state) {
    CommandTable table;
    registerPtyCommands(table, state.ptys);
    registerProcessCommands(table, state.processes);
    registerTeachingAssistantCommand(table);
    // The window host assigns emit and notify after this table is built, so a copy taken here
    // would keep the silent default emitter.
    registerOAuthCommand(table, state.emit);
    registerNotificationCommand(table, state.notify);
#ifdef TVR_AUTOMATION
    // Test builds only: the cheapest possible command, the floor of bridge benchmarks.
    table.add({"tvr_echo", {}, RunsOn::MainThread, [](const Arguments&) -> CommandResult {
                   return Json(nullptr);
               }});
#endif
    return table;
}

}  // namespace tvr
