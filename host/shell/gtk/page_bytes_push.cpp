#include "shell/gtk/page_bytes_push.hpp"

#include <filesystem>
#include <system_error>

#include "shell/gtk/page_bytes_message.hpp"

namespace tvr::gtk {
namespace {

struct Job {
    std::shared_ptr<MainThreadQueue> queue;
    std::function<void()> work;
};

}  // namespace

std::optional<std::string> pageBytesExtensionDirectory() {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> folders;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) folders.push_back(executable.parent_path() / "web-extensions");
#ifdef TVR_INSTALLED_WEB_EXTENSIONS_DIR
    folders.emplace_back(TVR_INSTALLED_WEB_EXTENSIONS_DIR);
#endif
    for (const auto& folder : folders)
        if (fs::is_regular_file(folder / kPageBytesModule, error)) return folder.string();
    return std::nullopt;
}

void GtkPagePush::post(std::function<void()> work) {
    if (mainThread_->closed()) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            if (!job->queue->closed()) job->work();
            return G_SOURCE_REMOVE;
        },
        new Job{mainThread_, std::move(work)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

bool GtkPagePush::deliver(std::uint32_t stream, std::string_view bytes, const std::optional<std::string>& end) {
    WebKitWebView* view = view_();
    if (!view) return false;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || std::string_view(uri).rfind(kAppOriginPrefix, 0) != 0) return false;
    auto* copy = new std::string(bytes);
    GBytes* data = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
    GVariant* parameters = g_variant_new(kPageBytesFormat, stream,
                                         g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, data, TRUE),
                                         end.has_value(), end ? end->c_str() : "");
    g_bytes_unref(data);
    // The message is floating: sending it consumes it.
    webkit_web_view_send_message_to_page(view, webkit_user_message_new(kPageBytesMessage, parameters), nullptr,
                                         nullptr, nullptr);
    return true;
}

}  // namespace tvr::gtk
