/*
 * Takes a bridge call from a user message, passes it to the handler and replies with a JSON
 * envelope. Refused and malformed calls are answered at once; for the others the handler's result
 * is posted to the main thread's queue and sent from there. The reply belongs to the message
 * itself, so the envelope carries no call id.
 */
#include "shell/gtk/bridge_call_receiver.hpp"

#include <cstring>
#include <string>
#include <utility>

#include "bridge/bridge_message.hpp"
#include "bridge/json_text.hpp"
#include "shell/gtk/bridge_call_message.hpp"

namespace tvr::gtk {
namespace {

void sendEnvelope(WebKitUserMessage* message, const Json& envelope) {
    // jsonText writes valid UTF-8 (invalid input bytes become U+FFFD), as a GVariant string must be.
    std::string text = jsonText(envelope);
    // The new message and its string are floating references, which the calls they are passed to
    // take over, so neither is released here.
    webkit_user_message_send_reply(message, webkit_user_message_new(kBridgeCallMessage,
                                                                    g_variant_new_string(text.c_str())));
}

}  // namespace

bool answerBridgeCallMessage(WebKitUserMessage* message, bool fromAppPage, const CallHandler& onCall,
                             const std::shared_ptr<MainThreadQueue>& mainThread) {
    if (std::strcmp(webkit_user_message_get_name(message), kBridgeCallMessage) != 0) return false;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // The type is checked first because g_variant_get_string accepts only string types. A refused
    // call still returns true, as it has been answered.
    if (!fromAppPage || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        sendEnvelope(message, Json{{"ok", false}, {"error", "forbidden"}});
        return true;
    }
    gsize length = 0;
    const char* text = g_variant_get_string(parameters, &length);
    auto call = parseBridgeCall(std::string_view(text, length));
    if (!call) {
        sendEnvelope(message, Json{{"ok", false}, {"error", call.error()}});
        return true;
    }
    // Keeps the message alive until the reply, which may come after this function has returned.
    // The posted work releases it, so onCall must call back no more than once.
    g_object_ref(message);
    onCall(call.value().command, call.value().args, [message, mainThread](CommandResult result) {
        Json envelope = result.ok() ? Json{{"ok", true}, {"value", std::move(result.value())}}
                                    : Json{{"ok", false}, {"error", result.error()}};
        // Dropped with the loop: the message is then left to the process's end.
        mainThread->post([message, envelope = std::move(envelope)] {
            sendEnvelope(message, envelope);
            g_object_unref(message);
        });
    });
    return true;
}

}  // namespace tvr::gtk
