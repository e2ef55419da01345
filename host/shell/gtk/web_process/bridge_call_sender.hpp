#pragma once
// Bridge calls from the app's page as user messages (bridge_call_message.hpp).
#include <webkit2/webkit-web-extension.h>

namespace tvr::gtk {

// Gives the app page's window the sender function; called once, as the web
// process loads the extension.
void installBridgeCallSender(WebKitWebExtension* extension);

}  // namespace tvr::gtk
