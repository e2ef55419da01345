/*
 * Sends a stream's bytes to the app's page as WebKit user messages, through a shared-memory ring
 * when one has room and inside the message otherwise. deliver() makes the stream's ring at its
 * first non-empty delivery and records each such delivery; acknowledged() later walks those
 * records to free ring space. A stream's end, closed() or dropRings() discards the ring along with
 * its records. The map of rings has no lock, so work from other threads goes through post(), which
 * runs it on the main loop.
 */
#include "shell/gtk/page_bytes_push.hpp"

#include <gio/gunixfdlist.h>

#include <algorithm>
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

// Looks beside the executable first, then in the installed folder if one was compiled in; the
// error-code overloads make an unreadable path count as not found instead of throwing.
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
            // Checked again because the queue may have closed between posting and running; the job
            // shares ownership of the queue, so this works even after the pusher is gone.
            if (!job->queue->closed()) job->work();
            return G_SOURCE_REMOVE;
        },
        new Job{mainThread_, std::move(work)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

// Returns false, with nothing sent or recorded, when the view is gone or shows a page outside the
// app's origin. An empty delivery makes no ring and takes the inline path, which is how a bare end
// travels.
bool GtkPagePush::deliver(std::uint32_t stream, std::string_view bytes, const std::optional<std::string>& end) {
    WebKitWebView* view = view_();
    if (!view) return false;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || std::string_view(uri).rfind(kAppOriginPrefix, 0) != 0) return false;
    WebKitUserMessage* message = nullptr;
    if (!bytes.empty()) {
        Ring& ring = ringOf(view, stream);
        std::optional<std::size_t> offset = ring.ring ? ring.ring->write(bytes) : std::nullopt;
        // Inline deliveries are recorded too: acknowledgements carry only a byte count, so without
        // this entry their bytes would be released from the ring by mistake.
        ring.unacknowledged.emplace_back(bytes.size(), offset.has_value());
        if (offset)
            message = webkit_user_message_new(
                kPageRingBytesMessage,
                g_variant_new(kPageRingBytesFormat, static_cast<guint64>(ring.number), stream,
                              static_cast<guint32>(*offset), static_cast<guint32>(bytes.size()), end.has_value(),
                              end ? end->c_str() : ""));
    }
    if (!message) {
        // The message needs bytes that outlive the caller's view, so the GBytes owns this copy and
        // deletes it with its last reference.
        auto* copy = new std::string(bytes);
        GBytes* data = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                                  [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
        GVariant* parameters = g_variant_new(kPageBytesFormat, stream,
                                             g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, data, TRUE),
                                             end.has_value(), end ? end->c_str() : "");
        g_bytes_unref(data);
        message = webkit_user_message_new(kPageBytesMessage, parameters);
    }
    // The message is floating: sending it consumes it.
    webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
    if (end) closed(stream);
    return true;
}

// The open message goes out here, before deliver() sends any message naming the ring's number. A
// ring that could not be made stays as a null entry, so the stream keeps to inline messages and
// creation is not retried at each delivery.
GtkPagePush::Ring& GtkPagePush::ringOf(WebKitWebView* view, std::uint32_t stream) {
    auto [found, made] = rings_.try_emplace(stream);
    Ring& ring = found->second;
    if (!made) return ring;
    ring.number = nextRing_++;
    ring.ring = PageByteRing::create(kRingBytes);
    int fd = ring.ring ? ring.ring->readOnlyDescriptor() : -1;
    if (fd < 0) {
        ring.ring.reset();
        return ring;
    }
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    webkit_web_view_send_message_to_page(
        view,
        webkit_user_message_new_with_fd_list(
            kPageRingOpenMessage, g_variant_new(kPageRingOpenFormat, static_cast<guint64>(ring.number), stream), fds),
        nullptr, nullptr, nullptr);
    g_object_unref(fds);
    return ring;
}

// Spends the count on the oldest deliveries first. With 100 bytes in the ring followed by 50
// inline, a count of 120 releases 100, drops that entry and leaves 30 of the second, releasing
// nothing for it. Any count beyond the records is ignored, as is an unknown stream.
void GtkPagePush::acknowledged(std::uint32_t stream, std::size_t count) {
    auto found = rings_.find(stream);
    if (found == rings_.end()) return;
    Ring& ring = found->second;
    while (count > 0 && !ring.unacknowledged.empty()) {
        auto& [left, inRing] = ring.unacknowledged.front();
        std::size_t taken = std::min(count, left);
        if (inRing && ring.ring) ring.ring->release(taken);
        left -= taken;
        count -= taken;
        if (left == 0) ring.unacknowledged.pop_front();
    }
    if (!ring.ring || !ring.ring->trimmable() || trimSource_) return;
    // One timer for every ring, after a flood only: a ring that fills again
    // meanwhile is left as it is until it empties next.
    trimSource_ = g_timeout_add_seconds(
        kTrimAfterSeconds,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<GtkPagePush*>(data);
            self->trimSource_ = 0;
            for (auto& [stream, ring] : self->rings_)
                if (ring.ring) ring.ring->trim();
            return G_SOURCE_REMOVE;
        },
        this);
}

GtkPagePush::~GtkPagePush() {
    // The timer holds a bare pointer to this object, so it must not outlive it.
    if (trimSource_) g_source_remove(trimSource_);
}

void GtkPagePush::sendClose(WebKitWebView* view, std::uint64_t number) {
    webkit_web_view_send_message_to_page(
        view,
        webkit_user_message_new(kPageRingCloseMessage,
                                g_variant_new(kPageRingCloseFormat, static_cast<guint64>(number))),
        nullptr, nullptr, nullptr);
}

void GtkPagePush::closed(std::uint32_t stream) {
    auto found = rings_.find(stream);
    if (found == rings_.end()) return;
    WebKitWebView* view = view_();
    if (view && found->second.ring) sendClose(view, found->second.number);
    // Acknowledgements that arrive after this find no entry and do nothing.
    rings_.erase(found);
}

void GtkPagePush::dropRings(bool tellPage) {
    WebKitWebView* view = tellPage ? view_() : nullptr;
    if (view)
        for (const auto& [stream, ring] : rings_)
            if (ring.ring) sendClose(view, ring.number);
    rings_.clear();
}

}  // namespace tvr::gtk
