// The web process's end of pushed bytes: a WebKitGTK web-process extension,
// loaded by the web context into every web process of the window. It takes
// each delivery the window process sends (page_bytes_message.hpp) and hands
// it to the app's page as a Uint8Array made by the script engine (one copy of
// the bytes, no text, no JSON). Only the app's own page,
// in the top frame, ever receives anything.
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>
#include <string_view>

#include "shell/gtk/page_bytes_message.hpp"
#include "shell/gtk/web_process/bridge_call_sender.hpp"

namespace {

using namespace tvr::gtk;

bool isAppPage(const char* uri) { return uri && std::string_view(uri).rfind(kAppOriginPrefix, 0) == 0; }

const std::string kDispatch = std::string("(function (stream, bytes, end) {") +
                              "  document.dispatchEvent(new CustomEvent('" + kPageBytesEvent +
                              "', {detail: {stream: stream, bytes: bytes, end: end}}));})";

gboolean onUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), kPageBytesMessage) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uaybs)"))) return TRUE;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!frame || !isAppPage(webkit_frame_get_uri(frame))) return TRUE;

    guint32 stream = 0;
    GVariant* bytes = nullptr;
    gboolean ends = FALSE;
    const char* status = nullptr;
    g_variant_get(parameters, "(u@ayb&s)", &stream, &bytes, &ends, &status);
    JSCContext* context = webkit_frame_get_js_context(frame);
    gsize size = 0;
    gconstpointer data = g_variant_get_fixed_array(bytes, &size, 1);
    // Memory of the engine's own: an array buffer around outside memory would
    // turn off the engine's heap isolation, which it refuses (the process ends).
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
    if (size > 0) {
        gsize room = 0;
        std::memcpy(jsc_value_typed_array_get_data(array, &room), data, size);
    }
    JSCValue* end = ends ? jsc_value_new_string(context, status) : jsc_value_new_null(context);
    JSCValue* dispatch = jsc_context_evaluate(context, kDispatch.c_str(), -1);
    JSCValue* result = jsc_value_function_call(dispatch, G_TYPE_UINT, stream, JSC_TYPE_VALUE, array, JSC_TYPE_VALUE,
                                               end, G_TYPE_NONE);
    jsc_context_clear_exception(context);  // a page listener's failure is the page's
    if (result) g_object_unref(result);
    g_object_unref(dispatch);
    g_object_unref(end);
    g_object_unref(array);
    g_object_unref(context);
    g_variant_unref(bytes);
    return TRUE;
}

// Before the app's page runs a script: tells it that pushed bytes can reach it.
void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame) || !isAppPage(webkit_frame_get_uri(frame))) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* global = jsc_context_get_global_object(context);
    JSCValue* yes = jsc_value_new_boolean(context, TRUE);
    jsc_value_object_define_property_data(global, kPageBytesFlag, JSC_VALUE_PROPERTY_CONFIGURABLE, yes);
    g_object_unref(yes);
    g_object_unref(global);
    g_object_unref(context);
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                     nullptr);
    tvr::gtk::installBridgeCallSender(extension);
}
