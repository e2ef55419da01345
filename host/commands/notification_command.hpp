#pragma once
// `show_notification`: a desktop notification with the page's `tag`, `title`
// and `body`, through whatever notifier the window shell provides.

#include "bridge/command_table.hpp"
#include "bridge/desktop_notifier.hpp"

namespace tvr {

// `notify` is read at each call and must outlive the table; until the shell
// sets it, the command fails.
void registerNotificationCommand(CommandTable& table, const DesktopNotifier& notify);

}  // namespace tvr
