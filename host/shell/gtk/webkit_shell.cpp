// The Linux window shell: GTK 3 with WebKitGTK 4.1.
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge_message.hpp"
#include "bridge/json_text.hpp"
#include "shell/gtk/bridge_call_receiver.hpp"
#include "shell/gtk/bridge_scripts.hpp"
#include "shell/gtk/caret_rest.hpp"
#include "shell/gtk/cors_allowlist.hpp"
#include "shell/gtk/desktop_notifications.hpp"
#include "shell/gtk/json_to_jsc.hpp"
#include "shell/gtk/main_thread_queue.hpp"
#include "shell/gtk/page_bytes_push.hpp"
#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/web_view_tuning.hpp"
#include "shell/gtk/window_icon.hpp"
#include "shell/gtk/window_memory.hpp"
#include "shell/crash_reload_guard.hpp"
#include "shell/shell.hpp"
#include "shell/stopped_page.hpp"

namespace tvr {
namespace {

constexpr const char* kScheme = "app";
constexpr std::string_view kOriginPrefix = "app://localhost/";

bool onAppOrigin(const char* uri) {
    return uri && std::string_view(uri).substr(0, kOriginPrefix.size()) == kOriginPrefix;
}

// The addresses frames start on; the top frame never stays on one.
bool isFrameStart(std::string_view uri) {
    uri = uri.substr(0, uri.find_first_of("?#"));
    return uri == "about:blank" || uri == "about:srcdoc";
}

bool isWebUrl(std::string_view uri) {
    return uri.rfind("https://", 0) == 0 || uri.rfind("http://", 0) == 0;
}

std::string dumpJson(const Json& value) { return jsonText(value); }

class GtkShell final : public Shell {
public:
    GtkShell(const AppConfig& config, AssetLookup assets, CallHandler onCall)
        : config_(config), assets_(std::move(assets)), onCall_(std::move(onCall)) {}

    ~GtkShell() override {
        if (context_) g_object_unref(context_);
    }

    Result<bool> build();

    // Holds no pointer to the shell: an emitter kept by a listener thread
    // stays safe to call after the window and the shell are gone.
    EventEmitter eventEmitter() override {
        return [mainThread = mainThread_, page = page_](const std::string& name, const Json& payload) {
            std::string detail = dumpJson(Json{{"name", name}, {"payload", payload}});
            mainThread->post([page, detail = std::move(detail)] { deliverEvent(page->view, detail); });
        };
    }

    DesktopNotifier notifier() override {
        return [notifications = notifications_](const std::string& tag, const std::string& title,
                                                const std::string& body) -> Result<bool> {
            if (!notifications) return fail("Desktop notifications are unavailable");
            return notifications->show(tag, title, body);
        };
    }

    bool handedOver() const override { return instance_ && instance_->handedOver(); }

    std::shared_ptr<PagePush> pagePush() override { return pagePush_; }

    int run(const std::function<void(LifecycleEvent)>& onEvent) override {
        onEvent_ = onEvent;
        gtk_main();
        mainThread_->close();  // late replies and events are dropped from here on
        onEvent(LifecycleEvent::Exit);
        return 0;
    }

private:
    // The view events go to; main thread only, cleared when the window goes.
    struct PageView {
        WebKitWebView* view = nullptr;
    };

    static void deliverEvent(WebKitWebView* view, const std::string& detail) {
        if (!view || !onAppOrigin(webkit_web_view_get_uri(view))) return;
        std::string script = "document.dispatchEvent(new CustomEvent('tvr-bridge-event', {detail: " +
                             Json(detail).dump(-1, ' ', true) + "}));";
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, gtk::kBridgeWorld, "app://localhost/__event",
                                            nullptr, nullptr, nullptr);
    }

    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        std::string uri = webkit_uri_scheme_request_get_uri(request);
        std::optional<AssetResponse> asset;
        if (uri.rfind("app://localhost/", 0) == 0 || uri == "app://localhost")
            asset = self->assets_(webkit_uri_scheme_request_get_path(request));
        auto* body = new std::string(asset ? std::move(asset->body) : std::string("Not found"));
        GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                   [](gpointer p) { delete static_cast<std::string*>(p); }, body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
        webkit_uri_scheme_response_set_status(response, asset ? 200 : 404, nullptr);
        const char* type = asset ? asset->contentType.c_str() : "text/plain";
        webkit_uri_scheme_response_set_content_type(response, type);
        // Explicit headers replace the implicit ones, so the type goes in too.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", type);
        if (asset && asset->contentSecurityPolicy)
            soup_message_headers_append(headers, "Content-Security-Policy", asset->contentSecurityPolicy->c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    static gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        JSCContext* context = jsc_value_get_context(value);
        auto answerNow = [&](const std::string& error) {
            JSCValue* result = gtk::jsonToScriptValue(context, Json{{"ok", false}, {"error", error}});
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
        };
        // Native check on top of the isolated world: only the app's own page may call.
        if (!onAppOrigin(webkit_web_view_get_uri(self->view_)) || !jsc_value_is_string(value)) {
            answerNow("forbidden");
            return TRUE;
        }
        char* text = jsc_value_to_string(value);
        auto call = parseBridgeCall(text);
        g_free(text);
        if (!call) {
            answerNow(call.error());
            return TRUE;
        }

        webkit_script_message_reply_ref(reply);
        g_object_ref(context);
        auto answerLater = [reply, context, mainThread = self->mainThread_](CommandResult result) {
            Json envelope = result.ok() ? Json{{"ok", true}, {"value", std::move(result.value())}}
                                        : Json{{"ok", false}, {"error", result.error()}};
            // The answer goes as a script value, not JSON text: a read of a
            // megabyte of output is then neither escaped here nor parsed in
            // the page, where parsing it would hold up the terminal.
            mainThread->post([reply, context, envelope = std::move(envelope)] {
                JSCValue* value = gtk::jsonToScriptValue(context, envelope);
                webkit_script_message_reply_return_value(reply, value);
                g_object_unref(value);
                webkit_script_message_reply_unref(reply);
                g_object_unref(context);
            });
        };
        self->onCall_(call.value().command, call.value().args, std::move(answerLater));
        return TRUE;
    }

    // A link the user clicked in the top frame (the relay checks the click is
    // trusted); only web addresses go to the system browser.
    static gboolean onOpenLink(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        if (onAppOrigin(webkit_web_view_get_uri(self->view_)) && jsc_value_is_string(value)) {
            char* uri = jsc_value_to_string(value);
            if (isWebUrl(uri)) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
            g_free(uri);
        }
        JSCValue* done = jsc_value_new_null(jsc_value_get_context(value));
        webkit_script_message_reply_return_value(reply, done);
        g_object_unref(done);
        return TRUE;
    }

    // A followed link or a sent form. Leaving the app that way is refused at
    // the decision, before the request (and a form's fields) is sent: the top
    // frame's web links go to the system browser before they get here, and
    // no frame of the app's follows links or sends forms to other origins
    // (the video player opens its links in new windows). Frames starting and
    // the top frame's own loads are not of these kinds; the response check
    // below still holds the top frame on the app origin for them.
    static bool followsLinkOrForm(WebKitNavigationAction* action) {
        switch (webkit_navigation_action_get_navigation_type(action)) {
            case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
                return true;
            default:
                return false;
        }
    }

    // A frame may load the configured extra origins (a path on them, not a look-alike host).
    bool isFrameOrigin(std::string_view uri) const {
        for (const auto& origin : config_.frameOrigins)
            if (uri.size() > origin.size() && uri.substr(0, origin.size()) == origin && uri[origin.size()] == '/')
                return true;
        return false;
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                // Fires for frames too and says not which: let iframes load the
                // web and start blank; the top frame is held on the app origin
                // at the response and, for loads without one, at the commit.
                auto* action = webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                bool allowed = onAppOrigin(std::string(uri).c_str()) ||
                               (!followsLinkOrForm(action) &&
                                (uri.rfind("https://", 0) == 0 || isFrameStart(uri) || uri.rfind("data:", 0) == 0 ||
                                 uri.rfind("blob:", 0) == 0 || static_cast<GtkShell*>(data)->isFrameOrigin(uri)));
                if (allowed) webkit_policy_decision_use(decision);
                else webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
                // No second window ever; a web link the user activated opens in the browser.
                auto* action = webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                if (webkit_navigation_action_is_user_gesture(action) && isWebUrl(uri))
                    g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
                    if (!onAppOrigin(uri)) {
                        webkit_policy_decision_ignore(decision);
                        return TRUE;
                    }
                }
                return FALSE;
            }
            default:
                return FALSE;
        }
    }

    // Backstop: a top-frame load that commits anywhere but the app origin
    // (about:blank has no response to refuse) returns to the entry document,
    // so the window never stays blank with no way back. A commit on the app
    // origin after the first one tells the app that its page was replaced.
    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        if (event != WEBKIT_LOAD_COMMITTED) return;
        self->noteCommitAfterStop(webkit_web_view_get_uri(view));
        if (onAppOrigin(webkit_web_view_get_uri(view))) {
            if (self->appPageCommitted_ && self->onEvent_) self->onEvent_(LifecycleEvent::PageReplaced);
            self->appPageCommitted_ = true;
            return;
        }
        g_idle_add(+[](gpointer d) -> gboolean {
            static_cast<GtkShell*>(d)->loadEntry();
            return G_SOURCE_REMOVE;
        }, self);
    }

    // The page's process is gone and the window would stay blank: load the
    // page again, at most CrashReloadGuard::kMaxReloads times a minute. A page
    // that keeps crashing would otherwise be reloaded without end, ending the
    // student's terminals and programs each time: past the limit the window
    // shows the host's own page, whose "Reload" starts the count afresh.
    static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                               : "was ended";
        if (self->showingStoppedPage_) {
            // Not even the plain page keeps a process: nothing is left to try.
            std::fprintf(stderr, "The web process %s while the window showed why the app stopped; leaving it.\n", why);
            return;
        }
        if (!self->crashReloads_.allowReload(CrashReloadGuard::Clock::now())) {
            std::string cause = std::string("its page's web process ") + why + " " +
                                 std::to_string(CrashReloadGuard::kMaxReloads + 1) + " times within " +
                                 std::to_string(CrashReloadGuard::kWindow.count()) + " s";
            std::fprintf(stderr,
                         "The web process %s; the app page was loaded again %d times within %lld s, so not again: "
                         "the window shows \"%s stopped working: %s\" with a Reload button.\n",
                         why, CrashReloadGuard::kMaxReloads, static_cast<long long>(CrashReloadGuard::kWindow.count()),
                         self->config_.window.title.c_str(), cause.c_str());
            self->showStoppedPage(cause);
            return;
        }
        std::fprintf(stderr, "The web process %s; loading the app page again.\n", why);
        const char* uri = webkit_web_view_get_uri(view);
        if (onAppOrigin(uri) && std::string_view(uri) != kStoppedPageUri) webkit_web_view_load_uri(view, uri);
        else self->loadEntry();
    }

    // Brings the window to the front: a second start of the app, a click on
    // one of its notifications.
    void present() {
        if (!window_) return;
        guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
        // A current timestamp, so the window manager takes it as the user's wish.
        GdkWindow* window = gtk_widget_get_window(window_);
        if (window && GDK_IS_X11_WINDOW(window)) time = gdk_x11_get_server_time(window);
#endif
        gtk_window_present_with_time(GTK_WINDOW(window_), time);
    }

    void showStoppedPage(const std::string& reason) {
        if (!view_) return;
        showingStoppedPage_ = true;
        std::string entry = "app://localhost" + config_.window.entryPath;
        std::string html = stoppedPageHtml(config_.window.title, reason, entry);  // the name the student knows
        std::string uri(kStoppedPageUri);
        webkit_web_view_load_alternate_html(view_, html.c_str(), uri.c_str(), nullptr);
    }

    // The student pressed "Reload" on the stopped page: crashes count afresh.
    void noteCommitAfterStop(const char* uri) {
        if (!showingStoppedPage_ || !uri || std::string_view(uri) == kStoppedPageUri) return;
        showingStoppedPage_ = false;
        crashReloads_.reset();
    }

    void closeWindow() {
        if (window_ && gtk_widget_get_realized(window_)) gtk_window_close(GTK_WINDOW(window_));
        else if (window_) gtk_widget_destroy(window_);
        else gtk_main_quit();
    }

    void loadEntry() {
        if (!view_) return;
        std::string entry = "app://localhost" + config_.window.entryPath;
        webkit_web_view_load_uri(view_, entry.c_str());
    }

    // A top-frame load to elsewhere that fails before any response (an
    // unknown host) would otherwise replace the page with an error page.
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError*, gpointer) {
        return !onAppOrigin(failingUri);
    }

    static GtkWidget* onCreateWebView(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

#ifdef TVR_AUTOMATION
    static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->config_.packageName.c_str());
        guint64 major = 0, minor = 0, micro = 0;
        std::sscanf(self->config_.version.c_str(), "%" G_GUINT64_FORMAT ".%" G_GUINT64_FORMAT ".%" G_GUINT64_FORMAT,
                    &major, &minor, &micro);
        webkit_application_info_set_version(info, major, minor, micro);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                             return static_cast<GtkShell*>(d)->view_;
                         }),
                         self);
    }
#endif

    AppConfig config_;
    AssetLookup assets_;
    CallHandler onCall_;
    std::function<void(LifecycleEvent)> onEvent_;
    WebKitWebContext* context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    CrashReloadGuard crashReloads_;
    bool showingStoppedPage_ = false;
    bool appPageCommitted_ = false;
    std::shared_ptr<gtk::MainThreadQueue> mainThread_ = gtk::MainThreadQueue::create();
    std::shared_ptr<PageView> page_ = std::make_shared<PageView>();
    std::shared_ptr<PagePush> pagePush_;
    GtkWidget* window_ = nullptr;
    std::unique_ptr<gtk::SingleInstance> instance_;
    std::shared_ptr<gtk::DesktopNotifications> notifications_;
};

Result<bool> GtkShell::build() {
    // Before anything costly: a second start only asks the first to come forward.
    instance_ = gtk::SingleInstance::claim(config_.identifier);
    if (instance_->handedOver()) return true;
    bool compositing = gtk::wantsCompositing();
    if (!gtk::initGtk(compositing)) return fail("cannot open a display");
    g_set_prgname(config_.packageName.c_str());
    g_set_application_name(config_.productName.c_str());

    // Storage (localStorage, IndexedDB) persists in the user's data directory,
    // so a student stays signed in across restarts.
    gtk::WindowWithoutGl windowWithoutGl(compositing);
    gchar* dataDir = g_build_filename(g_get_user_data_dir(), config_.packageName.c_str(), nullptr);
    gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), config_.packageName.c_str(), nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dataDir,
                                                                     "base-cache-directory", cacheDir, nullptr);
    g_free(dataDir);
    g_free(cacheDir);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    if (auto extensions = gtk::pageBytesExtensionDirectory()) {
        webkit_web_context_set_web_extensions_directory(context_, extensions->c_str());
        pagePush_ = std::make_shared<gtk::GtkPagePush>(mainThread_, [page = page_] { return page->view; });
    }
    gtk::tuneWebContext(context_);
    webkit_web_context_register_uri_scheme(context_, kScheme, &GtkShell::onSchemeRequest, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (auto [channel, handler] : {std::pair{gtk::kBridgeChannel, G_CALLBACK(&GtkShell::onBridgeMessage)},
                                    std::pair{gtk::kOpenLinkChannel, G_CALLBACK(&GtkShell::onOpenLink)}}) {
        std::string signal = std::string("script-message-with-reply-received::") + channel;
        g_signal_connect(content, signal.c_str(), handler, this);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, channel, gtk::kBridgeWorld);
    }
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        gtk::kIsolatedRelay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        gtk::kBridgeWorld, nullptr, nullptr);
    WebKitUserScript* shim = webkit_user_script_new(gtk::kPageShim, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, relay);
    webkit_user_content_manager_add_script(content, shim);
    webkit_user_script_unref(relay);
    webkit_user_script_unref(shim);

    bool automation = false;
#ifdef TVR_AUTOMATION
    automation = true;
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShell::onAutomationStarted), this);
#endif
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content, "is-controlled-by-automation", automation, nullptr));
    g_object_unref(content);
    if (!view_) return fail("cannot create the web view");
    page_->view = view_;

    // The back end's answers are read without preflights (shell.hpp, AppConfig::backendOrigins).
    std::vector<std::string> patterns = gtk::corsAllowlistPatterns(config_.backendOrigins);
    if (!patterns.empty()) {
        std::vector<const char*> list;
        for (const auto& pattern : patterns) list.push_back(pattern.c_str());
        list.push_back(nullptr);
        webkit_web_view_set_cors_allowlist(view_, list.data());
    }

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    gtk::tuneWebView(settings, compositing);
#ifdef TVR_AUTOMATION
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::onDecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkShell::onCreateWebView), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkShell::onLoadFailed), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShell::onLoadChanged), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkShell::onWebProcessTerminated), this);
    // Bridge calls that come as user messages (bridge_call_message.hpp).
    g_signal_connect(view_, "user-message-received", G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message,
                                                                    gpointer d) -> gboolean {
                         auto* self = static_cast<GtkShell*>(d);
                         return gtk::answerBridgeCallMessage(message, onAppOrigin(webkit_web_view_get_uri(view)),
                                                             self->onCall_, self->mainThread_);
                     }), this);
    windowWithoutGl.end();
    // An idle window's caret stops blinking (caret_rest.hpp).
    gtk::restCaretWhenIdle(GTK_WIDGET(view_));
    // The load starts the web process: as soon as the view can take it, so
    // the window is built while that process starts.
    loadEntry();

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window_) return fail("cannot create the window");
    gtk_widget_set_name(window_, config_.window.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window_), config_.window.title.c_str());
    gtk_widget_set_size_request(window_, config_.window.minWidth, config_.window.minHeight);
    gtk::rememberWindowPlacement(GTK_WINDOW(window_), gtk::windowPlacementPath(config_.packageName), config_.window);
    gtk::setWindowIcon(GTK_WINDOW(window_));
    instance_->onStartedAgain([this] { present(); });
    notifications_ = std::make_shared<gtk::DesktopNotifications>(
        instance_->bus(), config_.window.title, config_.desktopEntry, [this](const std::string& tag) {
            present();
            deliverEvent(view_, dumpJson(Json{{"name", "notification-clicked"}, {"payload", Json{{"tag", tag}}}}));
        });
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // A termination request (SIGTERM, or SIGINT from a terminal) closes the
    // window as the user would, so the exit handling runs.
    for (int signal : {SIGTERM, SIGINT}) {
        g_unix_signal_add(signal, +[](gpointer d) -> gboolean {
            static_cast<GtkShell*>(d)->closeWindow();
            return G_SOURCE_CONTINUE;
        }, this);
    }
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                         auto* self = static_cast<GtkShell*>(d);
                         if (self->onEvent_) self->onEvent_(LifecycleEvent::ExitRequested);
                         return FALSE;  // never vetoed
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                         auto* self = static_cast<GtkShell*>(d);
                         self->view_ = self->page_->view = nullptr;
                         self->window_ = nullptr;
                         gtk_main_quit();
                     }),
                     this);
    // A page (or a WebDriver session) closing the view closes the window.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer d) {
                         auto* self = static_cast<GtkShell*>(d);
                         if (self->window_) gtk_widget_destroy(self->window_);
                     }),
                     this);

    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    return true;
}

}  // namespace

Result<std::unique_ptr<Shell>> buildShell(const AppConfig& config, AssetLookup assets, CallHandler onCall) {
    auto shell = std::make_unique<GtkShell>(config, std::move(assets), std::move(onCall));
    auto built = shell->build();
    if (!built) return fail(built.error());
    return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace tvr
