#include "shell/gtk/web_view_tuning.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glob.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tvr::gtk {
namespace {

// True when some EGL device is not Mesa's software one. Only asked when the
// machine has a render node: without one the only GL is a software renderer,
// and enumerating devices would load the GL stack for nothing.
bool hasHardwareGl() {
    glob_t nodes{};
    bool anyNode = glob("/dev/dri/renderD*", 0, nullptr, &nodes) == 0 && nodes.gl_pathc > 0;
    globfree(&nodes);
    if (!anyNode) return false;

    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDevices || !queryString) return true;  // a render node and no way to ask: trust the node
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!queryDevices(16, devices, &count)) return true;
    for (EGLint i = 0; i < count; i++) {
        const char* extensions = queryString(devices[i], EGL_EXTENSIONS);
        if (!extensions || !std::strstr(extensions, "EGL_MESA_device_software")) return true;
    }
    return false;
}

void disableFeature(WebKitSettings* settings, const char* identifier) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); i++) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::strcmp(webkit_feature_get_identifier(feature), identifier) == 0)
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

Compositing chosenCompositing() {
    const char* value = std::getenv("TVR_COMPOSITING");
    if (!value) return Compositing::Auto;
    if (auto parsed = parseCompositing(value)) return *parsed;
    std::fprintf(stderr, "TVR_COMPOSITING must be auto, on or off (got \"%s\"); deciding automatically\n", value);
    return Compositing::Auto;
}

}  // namespace

std::optional<Compositing> parseCompositing(std::string_view value) {
    if (value.empty() || value == "auto") return Compositing::Auto;
    if (value == "on") return Compositing::On;
    if (value == "off") return Compositing::Off;
    return std::nullopt;
}

void tuneWebContext(WebKitWebContext* context) {
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

bool wantsCompositing() {
    Compositing choice = chosenCompositing();
    return choice == Compositing::On || (choice == Compositing::Auto && hasHardwareGl());
}

bool initGtk(bool compositing) {
    // GDK reads GDK_GL once, while it initialises; a value the user set is kept.
    bool setHere = !compositing && !g_getenv("GDK_GL") && g_setenv("GDK_GL", "disable", FALSE);
    bool ready = gtk_init_check(nullptr, nullptr);
    if (setHere) g_unsetenv("GDK_GL");
    return ready;
}

// libglvnd reads its vendor list once, at the process's first EGL call; a
// list holding only an empty file has no vendor in it.
constexpr const char* kGlVendorList = "__EGL_VENDOR_LIBRARY_FILENAMES";

WindowWithoutGl::WindowWithoutGl(bool compositing)
    : setHere_(!compositing && !g_getenv(kGlVendorList) && g_setenv(kGlVendorList, "/dev/null", FALSE)) {}

void WindowWithoutGl::end() {
    if (setHere_) g_unsetenv(kGlVendorList);
    setHere_ = false;
}

void tuneWebView(WebKitSettings* settings, bool compositing) {
    webkit_settings_set_hardware_acceleration_policy(
        settings, compositing ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The page keeps nothing in IndexedDB (its account persists in local
    // storage). With the API present, the back-end SDK still opens two
    // databases at every start for its usage heartbeat, and the first request
    // to the service waits ~200 ms for them; without it, the SDK keeps that
    // heartbeat in memory.
    disableFeature(settings, "IndexedDBAPI");
}

}  // namespace tvr::gtk
