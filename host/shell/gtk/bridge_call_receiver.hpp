#pragma once
// The window process's end of bridge calls sent as user messages
// (bridge_call_message.hpp).
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/main_thread_queue.hpp"
#include "shell/shell.hpp"

namespace tvr::gtk {

// Answers `message` when it is a bridge call: parsed and checked as a script
// message's call is, handed to `onCall`, its envelope sent back as the reply
// on the loop's thread. A call from anywhere but the app's page
// (`fromAppPage` false) is answered "forbidden". Returns false for every
// other message, which is left to its other handlers.
bool answerBridgeCallMessage(WebKitUserMessage* message, bool fromAppPage, const CallHandler& onCall,
                             const std::shared_ptr<MainThreadQueue>& mainThread);

}  // namespace tvr::gtk
