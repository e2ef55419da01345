#pragma once
// A bridge call that travels as a user message between the web process and
// the window process, shared by its two ends (web_process/bridge_call_sender.cpp
// sends it, bridge_call_receiver.cpp answers it).
//
// Why not the script message channel: WebKit converts a script message's
// value in both processes through a JavaScript context of its own, which it
// drops after 10 s without a message; the first call after a pause then
// builds two new script engines before it reaches the host (a keystroke's
// echo after 10 s of quiet came ~20 ms later). A user message is a GVariant
// and wakes no script engine on the way.
//
// Parameters, as GVariant strings both ways: the call's JSON text
// ({"id", "cmd", "args"}, as on the script channel), answered by the
// envelope's JSON text ({"ok": true, "value"} or {"ok": false, "error"}).

namespace tvr::gtk {

inline constexpr const char* kBridgeCallMessage = "tvr-bridge-call";
// The sender, defined (not writable, not enumerable) on the app page's window
// before its scripts run: __TVR_SEND__(callText, done), where done receives
// the envelope's text.
inline constexpr const char* kBridgeSendFunction = "__TVR_SEND__";

}  // namespace tvr::gtk
