#include "pty/pty_stream_commands.hpp"

#include "pty/pty_session.hpp"

namespace tvr {
namespace {

std::string notFound(std::uint32_t id) { return "PTY session " + std::to_string(id) + " not found"; }

// Main thread, woken by the session's reader: hands the page what has
// gathered, and the end with the shell's status once the reader has ended.
// A session killed or replaced meanwhile gets nothing more.
void deliverPushed(PtyMap& ptys, std::uint32_t id, const std::weak_ptr<PtyOutputBuffer>& output, PagePush& push) {
    PushedOutput taken;
    std::optional<std::string> end;
    {
        std::lock_guard lock(ptys.mutex);
        auto found = ptys.sessions.find(id);
        if (found == ptys.sessions.end() || found->second->output != output.lock()) return;
        PtySession& session = *found->second;
        taken = session.output->takePushed();
        if (taken.ended) {
            if (!session.statusText) {
                auto polled = session.pollShell();
                if (polled && polled.value()) session.statusText = describeShellEnd(*polled.value());
            }
            end = session.statusText.value_or("");
        }
    }
    if (!taken.bytes.empty() || end) push.deliver(id, taken.bytes, end);
}

CommandResult streamPty(const Arguments& a, PtyMap& ptys) {
    std::uint32_t id = a.u32("id");
    std::lock_guard lock(ptys.mutex);
    auto found = ptys.sessions.find(id);
    if (found == ptys.sessions.end()) return fail(notFound(id));
    if (!ptys.push) return fail("Terminal output cannot be pushed in this window");
    std::shared_ptr<PagePush> push = ptys.push;
    std::weak_ptr<PtyOutputBuffer> output = found->second->output;
    // The queued work holds the page weakly: held by the page's own queue, it
    // would otherwise keep the page alive for ever if it never ran (a window
    // closing with a delivery still queued).
    auto wake = [&ptys, id, output, push] {
        std::weak_ptr<PagePush> target = push;
        push->post([&ptys, id, output, target] {
            if (auto page = target.lock()) deliverPushed(ptys, id, output, *page);
        });
    };
    if (!found->second->output->startPush(std::move(wake)))
        return fail("PTY session " + std::to_string(id) + " is read by read_pty");
    return Json(nullptr);
}

CommandResult ackPty(const Arguments& a, PtyMap& ptys) {
    std::lock_guard lock(ptys.mutex);
    std::uint32_t id = a.u32("id");
    auto found = ptys.sessions.find(id);
    if (found == ptys.sessions.end()) return Json(nullptr);
    found->second->output->acknowledge(a.u32("bytes"));
    if (ptys.push && found->second->output->pushed()) ptys.push->acknowledged(id, a.u32("bytes"));
    return Json(nullptr);
}

}  // namespace

void registerPtyStreamCommands(CommandTable& table, PtyMap& ptys) {
    const ArgSpec id{"id", ArgType::U32};
    table.add({"stream_pty", {id}, RunsOn::MainThread, [&ptys](const Arguments& a) { return streamPty(a, ptys); }});
    table.add({"ack_pty", {id, {"bytes", ArgType::U32}}, RunsOn::MainThread,
               [&ptys](const Arguments& a) { return ackPty(a, ptys); }});
}

}  // namespace tvr
