#include "app/command_set.hpp"

#include "commands/oauth_listener.hpp"
#include "commands/process_commands.hpp"
#include "commands/teaching_assistant.hpp"
#include "pty/pty_commands.hpp"

namespace tvr {

CommandTable buildCommandTable() {
    CommandTable table;
    registerPtyCommands(table);
    registerProcessCommands(table);
    registerTeachingAssistantCommand(table);
    registerOAuthCommand(table);
#ifdef TVR_AUTOMATION
    // Test builds only: the cheapest possible command, the floor of bridge benchmarks.
    table.add({"tvr_echo", {}, RunsOn::MainThread, [](const Arguments&, HostState&) -> CommandResult {
                   return Json(nullptr);
               }});
#endif
    return table;
}

}  // namespace tvr
