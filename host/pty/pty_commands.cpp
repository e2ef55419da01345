#include "pty/pty_commands.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>

#include "pty/pseudo_terminal.hpp"
#include "pty/pty_reader.hpp"
#include "pty/pty_session.hpp"
#include "pty/pty_stream_commands.hpp"
#include "pty/shell_choice.hpp"
#include "sys/process_launch.hpp"
#include "sys/process_working_directory.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {
namespace {

using namespace std::chrono_literals;

// Once a shell has ended, its last output may still be on its way through the
// reader thread; read_pty takes output for up to this long, until the reader
// has ended, so the read that reports the end also carries that output (the
// page stops reading after it).
constexpr auto kLastOutputWait = 100ms;
constexpr int kHangupChecks = 5;
constexpr auto kHangupCheckInterval = 50ms;

std::string notFound(std::uint32_t id) { return "PTY session " + std::to_string(id) + " not found"; }

CommandResult spawnPty(const Arguments& a, PtyMap& ptys) {
    auto terminal = openPseudoTerminal(a.u16("cols"), a.u16("rows"));
    if (!terminal) return fail("Failed to open PTY: " + terminal.error());
    auto shell = resolveShell(shellCandidates());
    if (!shell) return fail(shell.error());

    LaunchRequest request;
    request.program = shell.value();
    request.terminalFd = terminal.value().terminal.get();
    request.workingDirectory = homeDirectory();
    request.kind = ChildKind::TerminalSession;
    auto pid = launchProcess(request);
    if (!pid) return fail("Failed to spawn shell `" + shell.value() + "`: " + pid.error());
    terminal.value().terminal.reset();  // the shell holds its own

    std::uint32_t id = ptys.nextId.fetch_add(1);

    auto session = std::make_shared<PtySession>();
    session->master = std::move(terminal.value().master);
    session->shellPid = pid.value();
    session->output = std::make_shared<PtyOutputBuffer>();
    UniqueFd reader(::fcntl(session->master.get(), F_DUPFD_CLOEXEC, 0));
    if (!reader.valid()) {
        int error = errno;
        reapInBackground(pid.value());  // let go without a kill; collected when it ends
        return fail(systemErrorText(error));
    }
    if (auto started = startPtyReader(std::move(reader), session->output, pid.value()); !started) {
        reapInBackground(pid.value());
        return fail(started.error());
    }

    std::lock_guard lock(ptys.mutex);
    ptys.sessions.insert_or_assign(id, std::move(session));
    return Json(id);
}

CommandResult readPty(const Arguments& a, PtyMap& ptys) {
    std::uint32_t id = a.u32("id");
    std::lock_guard lock(ptys.mutex);
    auto found = ptys.sessions.find(id);
    if (found == ptys.sessions.end()) return fail(notFound(id));
    PtySession& session = *found->second;
    // Pushed output is the page's already; reading it here too would split it.
    if (session.output->pushed()) return fail("PTY session " + std::to_string(id) + " is pushed");
    bool endsNow = false;
    if (!session.statusText) {
        auto polled = session.pollShell();
        if (!polled) return fail(polled.error());
        if (polled.value()) {
            session.statusText = describeShellEnd(*polled.value());
            endsNow = true;
        }
    }
    Json result = Json::object();
    result["output"] = endsNow ? session.output->takeUntilEnd(kLastOutputWait) : session.output->take();
    result["running"] = !session.statusText.has_value();
    result["statusMessage"] = session.statusText ? Json(*session.statusText) : Json(nullptr);
    return result;
}

CommandResult writePty(const Arguments& a, PtyMap& ptys) {
    std::lock_guard lock(ptys.mutex);
    auto found = ptys.sessions.find(a.u32("id"));
    if (found == ptys.sessions.end()) return Json(nullptr);
    PtySession& session = *found->second;
    if (!session.input) {
        auto writer = PtyInputWriter::start(session.master.get());
        if (!writer) return fail(writer.error());
        session.input = std::move(writer.value());
    }
    if (auto error = session.input->queue(a.text("data"))) return fail(*error);
    return Json(nullptr);
}

CommandResult resizePty(const Arguments& a, PtyMap& ptys) {
    std::lock_guard lock(ptys.mutex);
    auto found = ptys.sessions.find(a.u32("id"));
    if (found == ptys.sessions.end()) return Json(nullptr);
    auto resized = resizePseudoTerminal(found->second->master.get(), a.u16("cols"), a.u16("rows"));
    if (!resized) return fail(resized.error());
    return Json(nullptr);
}

// SIGHUP, up to five checks 50 ms apart, then SIGKILL. Answers the first
// failure, if any, after the session is let go.
std::optional<std::string> endShell(PtySession& session) {
    auto polled = session.pollShell();
    if (!polled) return polled.error();
    if (polled.value()) return std::nullopt;

    std::optional<std::string> failure;
    if (::kill(session.shellPid, SIGHUP) != 0) failure = systemErrorText(errno);
    for (int check = 0; check < kHangupChecks; ++check) {
        if (check > 0) std::this_thread::sleep_for(kHangupCheckInterval);
        polled = session.pollShell();
        if (!polled) return failure ? failure : polled.error();
        if (polled.value()) return failure;
    }
    if (::kill(session.shellPid, SIGKILL) != 0 && !failure) failure = systemErrorText(errno);
    reapInBackground(session.shellPid);
    return failure;
}

CommandResult killPty(const Arguments& a, PtyMap& ptys) {
    std::lock_guard lock(ptys.mutex);
    auto found = ptys.sessions.find(a.u32("id"));
    if (found == ptys.sessions.end()) return Json(nullptr);
    std::shared_ptr<PtySession> session = std::move(found->second);
    ptys.sessions.erase(found);
    if (ptys.push && session->output->pushed()) ptys.push->closed(a.u32("id"));
    auto failure = endShell(*session);
    session.reset();  // closes the master; the reader drains the terminal to its end
    if (failure) return fail(*failure);
    return Json(nullptr);
}

// Runs on a thread of its own: the registry is locked only to look the
// session up and, afterwards, to check the answer is still the shell's.
CommandResult getPtyCwd(const Arguments& a, PtyMap& ptys) {
    std::uint32_t id = a.u32("id");
    std::shared_ptr<PtySession> session;
    {
        std::lock_guard lock(ptys.mutex);
        auto found = ptys.sessions.find(id);
        if (found == ptys.sessions.end()) return fail(notFound(id));
        session = found->second;
        if (session->shellWaitStatus) return fail("Could not determine CWD");  // its id may be another's now
    }
    if (session->shellPid <= 0) return fail("No PID available");
    auto cwd = processWorkingDirectory(session->shellPid);
    {
        // Collected while we looked: the directory read may be another process's.
        std::lock_guard lock(ptys.mutex);
        auto found = ptys.sessions.find(id);
        if (found == ptys.sessions.end() || found->second != session) return fail(notFound(id));
        if (session->shellWaitStatus) return fail("Could not determine CWD");
    }
    if (!cwd) return fail(cwd.error());
    return Json(cwd.value());
}

}  // namespace

void endAllPtySessions(PtyMap& ptys) {
    std::unordered_map<std::uint32_t, std::shared_ptr<PtySession>> taken;
    {
        std::lock_guard lock(ptys.mutex);
        taken.swap(ptys.sessions);
    }
    if (taken.empty()) return;
    std::thread([taken = std::move(taken)]() mutable {
        for (auto& [id, session] : taken) {
            endShell(*session);  // a failure leaves that shell to its own end
            session.reset();
        }
    }).detach();
}

void registerPtyCommands(CommandTable& table, PtyMap& ptys) {
    auto on = [&ptys](CommandResult (*body)(const Arguments&, PtyMap&)) -> CommandBody {
        return [&ptys, body](const Arguments& a) { return body(a, ptys); };
    };
    const ArgSpec id{"id", ArgType::U32}, cols{"cols", ArgType::U16}, rows{"rows", ArgType::U16};
    table.add({"spawn_pty", {cols, rows}, RunsOn::MainThread, on(spawnPty)});
    table.add({"read_pty", {id}, RunsOn::MainThread, on(readPty)});
    table.add({"write_pty", {id, {"data", ArgType::String}}, RunsOn::MainThread, on(writePty)});
    table.add({"resize_pty", {id, cols, rows}, RunsOn::MainThread, on(resizePty)});
    table.add({"kill_pty", {id}, RunsOn::MainThread, on(killPty)});
    table.add({"get_pty_cwd", {id}, RunsOn::Background, on(getPtyCwd)});
    registerPtyStreamCommands(table, ptys);
}

}  // namespace tvr
