#pragma once
// What the host needs of a desktop window shell. Only the platform folders
// under host/shell/ include toolkit or web-view headers; everything else
// talks to this interface.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/serve_asset.hpp"
#include "bridge/arguments.hpp"
#include "bridge/command_reply.hpp"
#include "bridge/desktop_notifier.hpp"
#include "bridge/event_emitter.hpp"
#include "bridge/page_push.hpp"
#include "bridge/result.hpp"

namespace tvr {

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0, height = 0;         // initial inner size, logical pixels
    int minWidth = 0, minHeight = 0;   // minimum inner size
    std::string entryPath;             // page path loaded at start
};

struct AppConfig {
    std::string productName;
    std::string version;
    std::string packageName;   // also the folder name of the web view's storage
    std::string identifier;    // also the single-instance name on the session bus
    std::string desktopEntry;  // the desktop file's name without ".desktop"
    WindowConfig window;
    // Origins besides https: that frames may load (the local build's video
    // stand-in on loopback); the top frame stays on the app origin whatever.
    std::vector<std::string> frameOrigins;
    // The back end's exact origins ("https://host", the local build's
    // "http://127.0.0.1:<port>"), all within the page's connect-src. The page
    // sends them requests with the account's token in a header, which a web
    // view precedes by a CORS preflight: one round trip more before each
    // first answer of a start. A shell whose web view can exempt an origin
    // from CORS does so for these exact hosts alone, so the page reads their
    // answers without preflight. Frames of other origins (the video player)
    // are exempted too but gain nothing: the back end keeps no cookies (the
    // token goes in a header and lives in the app page alone), the production
    // hosts answer any origin's CORS requests anyway, and a local build's
    // frames are the local cloud's own pages. The policy's connect-src still
    // limits where the page connects. WebKitGTK exempts per web view
    // (gtk/cors_allowlist.hpp). A web view with no such switch leaves the list
    // unused and the preflights in place (slower, never less safe), unless the
    // shell can intercept the page's requests and answer the preflights for
    // these origins itself.
    std::vector<std::string> backendOrigins;
};

// Answers a request of the page's own origin, or none for "not found".
using AssetLookup = std::function<std::optional<AssetResponse>(std::string_view path)>;
// Receives one page call; `reply` must be called exactly once, from any thread.
using CallHandler = std::function<void(const std::string& command, const Json& args, Reply reply)>;

// PageReplaced: a new document of the app has replaced the one before it (a
// reload, or a crashed page loaded again); never sent for the first page.
enum class LifecycleEvent { ExitRequested, PageReplaced, Exit };

// A shell also keeps an idle window from waking for its web view's text
// caret: GTK's rests the caret after the desktop's blink timeout
// (gtk/caret_rest.hpp); another platform does what its toolkit's fields do.
class Shell {
public:
    virtual ~Shell() = default;
    // Thread-safe: events are delivered on the main thread to the page's listeners.
    virtual EventEmitter eventEmitter() = 0;
    // Desktop notifications; a click brings the window forward and emits
    // "notification-clicked" with the notification's tag.
    virtual DesktopNotifier notifier() = 0;
    // True when another instance of the app was running and has been asked to
    // bring its window forward: this one opened no window and should end.
    virtual bool handedOver() const = 0;
    // Pushing bytes to the page (terminal output), or null when this window
    // cannot. A platform offers it when its web view can give the page a
    // Uint8Array of bytes it sends, without JSON: on Linux a web-process
    // extension makes it in the page's own script engine (gtk/page_bytes_push.hpp).
    // On macOS, WKWebView's callAsyncJavaScript can pass the bytes as NSData,
    // which arrives as a Uint8Array, to a function of the bridge's content
    // world that dispatches the page's bytes event (see page/shell/host.ts).
    virtual std::shared_ptr<PagePush> pagePush() = 0;
    // Runs the event loop on the calling (main) thread until the window closes.
    virtual int run(const std::function<void(LifecycleEvent)>& onEvent) = 0;
};

// Builds the application and its one window. Fails with the cause when the
// toolkit, window or web view cannot be created.
Result<std::unique_ptr<Shell>> buildShell(const AppConfig& config, AssetLookup assets, CallHandler onCall);

}  // namespace tvr
