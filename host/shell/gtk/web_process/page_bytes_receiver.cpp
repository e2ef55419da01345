// The web process's end of pushed bytes: a WebKitGTK web-process extension,
// loaded by the web context into every web process of the window. It takes
// each delivery the window process sends (page_bytes_message.hpp) and hands
// it to the app's page as a Uint8Array made by the script engine (one copy of
// the bytes, no text, no JSON). Only the app's own page,
// in the top frame, ever receives anything.
//
// Bytes come inside their message or lie in the stream's ring
// (page_byte_ring.hpp), mapped when the window hands it over and unmapped
// when the window closes it or the page's document is replaced: a new
// document reads only rings handed over for it.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "shell/gtk/page_byte_ring.hpp"
#include "shell/gtk/page_bytes_message.hpp"
#include "shell/gtk/web_process/bridge_call_sender.hpp"

namespace {

using namespace tvr::gtk;

bool isAppPage(const char* uri) { return uri && std::string_view(uri).rfind(kAppOriginPrefix, 0) == 0; }

const std::string kDispatch = std::string("(function (stream, bytes, end) {") +
                              "  document.dispatchEvent(new CustomEvent('" + kPageBytesEvent +
                              "', {detail: {stream: stream, bytes: bytes, end: end}}));})";

// What the receiver keeps for one page's current document.
struct PageState {
    std::unordered_map<guint64, std::unique_ptr<PageByteRingView>> rings;
    JSCValue* dispatch = nullptr;  // kDispatch, compiled once per script context

    void forgetDocument() {
        rings.clear();
        if (dispatch) g_object_unref(std::exchange(dispatch, nullptr));
    }
    ~PageState() { forgetDocument(); }
};

constexpr const char* kPageStateKey = "tvr-page-bytes-state";

PageState* stateOf(WebKitWebPage* page) { return static_cast<PageState*>(g_object_get_data(G_OBJECT(page), kPageStateKey)); }

// The app's page in the top frame, or null.
WebKitFrame* appFrame(WebKitWebPage* page) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return frame && isAppPage(webkit_frame_get_uri(frame)) ? frame : nullptr;
}

// Hands the page `size` bytes that `fill` writes into the array.
template <typename Fill>
void dispatch(PageState& state, WebKitFrame* frame, guint32 stream, gsize size, gboolean ends, const char* status,
              Fill fill) {
    JSCContext* context = webkit_frame_get_js_context(frame);
    // Memory of the engine's own: an array buffer around outside memory would
    // turn off the engine's heap isolation, which it refuses (the process ends).
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
    if (size > 0) {
        gsize room = 0;
        fill(static_cast<unsigned char*>(jsc_value_typed_array_get_data(array, &room)));
    }
    JSCValue* end = ends ? jsc_value_new_string(context, status) : jsc_value_new_null(context);
    if (state.dispatch && jsc_value_get_context(state.dispatch) != context)
        g_object_unref(std::exchange(state.dispatch, nullptr));
    if (!state.dispatch) state.dispatch = jsc_context_evaluate(context, kDispatch.c_str(), -1);
    JSCValue* result = jsc_value_function_call(state.dispatch, G_TYPE_UINT, stream, JSC_TYPE_VALUE, array,
                                               JSC_TYPE_VALUE, end, G_TYPE_NONE);
    jsc_context_clear_exception(context);  // a page listener's failure is the page's
    if (result) g_object_unref(result);
    g_object_unref(end);
    g_object_unref(array);
    g_object_unref(context);
}

void receiveBytes(PageState& state, WebKitFrame* frame, GVariant* parameters) {
    guint32 stream = 0;
    GVariant* bytes = nullptr;
    gboolean ends = FALSE;
    const char* status = nullptr;
    g_variant_get(parameters, "(u@ayb&s)", &stream, &bytes, &ends, &status);
    gsize size = 0;
    gconstpointer data = g_variant_get_fixed_array(bytes, &size, 1);
    dispatch(state, frame, stream, size, ends, status, [&](unsigned char* out) { std::memcpy(out, data, size); });
    g_variant_unref(bytes);
}

void receiveRingBytes(PageState& state, WebKitFrame* frame, GVariant* parameters) {
    guint64 number = 0;
    guint32 stream = 0, offset = 0, length = 0;
    gboolean ends = FALSE;
    const char* status = nullptr;
    g_variant_get(parameters, "(tuuub&s)", &number, &stream, &offset, &length, &ends, &status);
    auto found = state.rings.find(number);
    // A ring this document was not handed (its page's, before a reload) is not read.
    if (found == state.rings.end() || offset >= found->second->capacity() || length > found->second->capacity()) return;
    const PageByteRingView& ring = *found->second;
    dispatch(state, frame, stream, length, ends, status, [&](unsigned char* out) { ring.copy(offset, length, out); });
}

void openRing(PageState& state, WebKitUserMessage* message, GVariant* parameters) {
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!fds || g_unix_fd_list_get_length(fds) != 1) return;
    guint64 number = 0;
    guint32 stream = 0;
    g_variant_get(parameters, kPageRingOpenFormat, &number, &stream);
    int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate of our own
    if (fd < 0) return;
    if (auto ring = PageByteRingView::map(fd)) state.rings[number] = std::move(ring);
    close(fd);
}

gboolean onUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    const char* name = webkit_user_message_get_name(message);
    const char* format = std::strcmp(name, kPageBytesMessage) == 0       ? "(uaybs)"
                         : std::strcmp(name, kPageRingBytesMessage) == 0  ? kPageRingBytesFormat
                         : std::strcmp(name, kPageRingOpenMessage) == 0   ? kPageRingOpenFormat
                         : std::strcmp(name, kPageRingCloseMessage) == 0 ? kPageRingCloseFormat
                                                                          : nullptr;
    if (!format) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    PageState* state = stateOf(page);
    if (!state || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(format))) return TRUE;
    if (format == kPageRingCloseFormat) {
        guint64 number = 0;
        g_variant_get(parameters, kPageRingCloseFormat, &number);
        state->rings.erase(number);
        return TRUE;
    }
    WebKitFrame* frame = appFrame(page);
    if (!frame) return TRUE;
    if (format == kPageRingOpenFormat) openRing(*state, message, parameters);
    else if (format == kPageRingBytesFormat) receiveRingBytes(*state, frame, parameters);
    else receiveBytes(*state, frame, parameters);
    return TRUE;
}

// Before a document of a page's top frame runs a script: what was kept for the
// last one goes, and the app's page learns that pushed bytes can reach it.
void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    if (PageState* state = stateOf(page)) state->forgetDocument();
    if (!isAppPage(webkit_frame_get_uri(frame))) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* global = jsc_context_get_global_object(context);
    JSCValue* yes = jsc_value_new_boolean(context, TRUE);
    jsc_value_object_define_property_data(global, kPageBytesFlag, JSC_VALUE_PROPERTY_CONFIGURABLE, yes);
    g_object_unref(yes);
    g_object_unref(global);
    g_object_unref(context);
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_object_set_data_full(G_OBJECT(page), kPageStateKey, new PageState,
                           [](gpointer state) { delete static_cast<PageState*>(state); });
    g_signal_connect(page, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                     nullptr);
    tvr::gtk::installBridgeCallSender(extension);
}
