// The web process's end of bridge calls sent as user messages
// (bridge_call_message.hpp): a function on the app page's window that sends a
// call's text to the window process and hands the answer's text to a
// callback, in the page's own script context. Only the app's own page, in the
// top frame, gets the function.
#include "shell/gtk/web_process/bridge_call_sender.hpp"

#include <string_view>

#include "shell/gtk/bridge_call_message.hpp"
#include "shell/gtk/page_bytes_message.hpp"

namespace tvr::gtk {
namespace {

WebKitWebExtension* theExtension = nullptr;
constexpr const char* kNoAnswer = R"({"ok":false,"error":"bridge failure"})";

void answer(JSCValue* done, const char* text) {
    JSCValue* result = jsc_value_function_call(done, G_TYPE_STRING, text, G_TYPE_NONE);
    JSCContext* context = jsc_value_get_context(done);
    jsc_context_clear_exception(context);  // a page callback's failure is the page's
    if (result) g_object_unref(result);
    g_object_unref(done);
}

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* done = static_cast<JSCValue*>(data);
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
    GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    bool ok = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING);
    answer(done, ok ? g_variant_get_string(parameters, nullptr) : kNoAnswer);
    if (reply) g_object_unref(reply);
}

// __TVR_SEND__(text, done); `page` is the page's id, looked up at each call
// so that a function outliving its page sends nothing.
void send(const char* text, JSCValue* done, gpointer page) {
    if (!done || !jsc_value_is_function(done)) return;
    g_object_ref(done);
    WebKitWebPage* webPage =
        theExtension ? webkit_web_extension_get_page(theExtension, GPOINTER_TO_UINT(page)) : nullptr;
    // The shim's text is JSON.stringify's, always well-formed; a GVariant string must be.
    if (!webPage || !text || !g_utf8_validate(text, -1, nullptr)) {
        answer(done, kNoAnswer);
        return;
    }
    webkit_web_page_send_message_to_view(
        webPage, webkit_user_message_new(kBridgeCallMessage, g_variant_new_string(text)), nullptr, onReply, done);
}

void onWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    const char* uri = webkit_frame_get_uri(frame);
    if (!webkit_frame_is_main_frame(frame) || !uri || std::string_view(uri).rfind(kAppOriginPrefix, 0) != 0)
        return;
    JSCContext* context = webkit_frame_get_js_context(frame);
    JSCValue* global = jsc_context_get_global_object(context);
    JSCValue* function = jsc_value_new_function(context, kBridgeSendFunction, G_CALLBACK(send),
                                                GUINT_TO_POINTER(webkit_web_page_get_id(page)), nullptr,
                                                G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE);
    jsc_value_object_define_property_data(global, kBridgeSendFunction, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
    g_object_unref(function);
    g_object_unref(global);
    g_object_unref(context);
}

}  // namespace

void installBridgeCallSender(WebKitWebExtension* extension) {
    theExtension = extension;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                     nullptr);
}

}  // namespace tvr::gtk
