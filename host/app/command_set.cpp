#include "app/command_set.hpp"

namespace tvr {

CommandTable buildCommandTable() {
    CommandTable table;
#ifdef TVR_AUTOMATION
    // Test builds only: the cheapest possible command, the floor of bridge benchmarks.
    table.add({"tvr_echo", {}, RunsOn::MainThread, [](const Arguments&, HostState&) -> CommandResult {
                   return Json(nullptr);
               }});
#endif
    return table;
}

}  // namespace tvr
