/*
 * Runs programs for the page, either to completion or as tracked children. run_command collects
 * output and never touches the process map. The other commands share the map under its mutex:
 * spawning adds an entry, polling marks an end it has seen, and killing removes the entry. The pid
 * returned by a spawn is the key for the later calls.
 */
#include "commands/process_commands.hpp"

#include <csignal>
#include <sys/wait.h>
#include <utility>

#include "bridge/large_buffer.hpp"
#include "bridge/utf8.hpp"
#include "sys/process_launch.hpp"
#include "sys/run_to_completion.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {
namespace {

// The collected form of a stream: every line, the last included, ends in
// exactly one line feed; empty stays empty.
std::string withFinalLineFeed(std::string text) {
    if (!text.empty() && text.back() != '\n') {
        reserveMore(text, 1);
        text += '\n';
    }
    return text;
}

CommandResult runCommand(const Arguments& a) {
    auto ran = runToCompletion(a.text("program"), a.strings("args"));
    if (!ran) return fail(ran.error());
    CollectedOutput& output = ran.value();
    // The exit status means something only after a normal exit, so a child ended by a signal
    // counts as failed. A failure answers with standard error alone.
    bool succeeded = WIFEXITED(output.waitStatus) && WEXITSTATUS(output.waitStatus) == 0;
    // Moved, not copied: the output may be tens of megabytes.
    if (succeeded) return Json(toValidUtf8(withFinalLineFeed(std::move(output.standardOutput))));
    return fail(toValidUtf8(withFinalLineFeed(std::move(output.standardError))));
}

CommandResult spawnProcess(const Arguments& a, ProcessMap& processes) {
    const std::string& program = a.text("program");
    LaunchRequest request;  // standard streams stay the host's own
    request.program = program;
    request.args = a.strings("args");
    auto pid = launchProcess(request);
    if (!pid) return fail("Failed to spawn " + program + ": " + pid.error());
    {
        // Assigning replaces an old entry whole, endSeen included. Keeping the old flag would make
        // a new child under a reused id look finished.
        std::lock_guard lock(processes.mutex);
        // A leftover entry under a reused id is let go without a signal.
        processes.children.insert_or_assign(static_cast<std::uint32_t>(pid.value()),
                                                  ChildProcess{pid.value()});
    }
    return Json(static_cast<std::uint32_t>(pid.value()));
}

CommandResult killProcess(const Arguments& a, ProcessMap& processes) {
    // Held until after the signal: a poll on another thread could otherwise collect the child
    // between the endSeen check and kill, freeing its id for reuse.
    std::lock_guard lock(processes.mutex);
    auto found = processes.children.find(a.u32("pid"));
    // An unknown pid, or one killed before, is answered with null and is no error.
    if (found == processes.children.end()) return Json(nullptr);
    ChildProcess child = found->second;
    processes.children.erase(found);
    if (child.endSeen) return Json(nullptr);  // collected already: the id may be someone else's now
    int killed = ::kill(child.pid, SIGKILL);
    // Saved before the next call can overwrite errno.
    int killError = errno;
    // A killed child stays a zombie until somebody waits for it, and its entry is already gone
    // from the map.
    reapInBackground(child.pid);
    if (killed != 0) return fail(systemErrorText(killError));
    return Json(nullptr);
}

CommandResult isProcessRunning(const Arguments& a, ProcessMap& processes) {
    std::lock_guard lock(processes.mutex);
    auto found = processes.children.find(a.u32("pid"));
    if (found == processes.children.end() || found->second.endSeen) return Json(false);
    // The poll has three outcomes: an error counts as not running, no status means still running,
    // and a status means the child has ended.
    auto polled = pollChild(found->second.pid);
    if (!polled) return Json(false);
    if (!polled.value()) return Json(true);
    // Recorded under the same lock as the poll, so a later kill sees the flag and sends no signal.
    found->second.endSeen = true;
    found->second.waitStatus = *polled.value();
    return Json(false);
}

}  // namespace

void registerProcessCommands(CommandTable& table, ProcessMap& processes) {
    auto on = [&processes](CommandResult (*body)(const Arguments&, ProcessMap&)) -> CommandBody {
        // Captures the function pointer by value, so the stored command does not depend on the
        // local helper.
        return [&processes, body](const Arguments& a) { return body(a, processes); };
    };
    const ArgSpec program{"program", ArgType::String}, args{"args", ArgType::StringList}, pid{"pid", ArgType::U32};
    // In the background because it waits for the program to end.
    table.add({"run_command", {program, args}, RunsOn::Background, runCommand});
    table.add({"spawn_process", {program, args}, RunsOn::MainThread, on(spawnProcess)});
    table.add({"kill_process", {pid}, RunsOn::MainThread, on(killProcess)});
    table.add({"is_process_running", {pid}, RunsOn::MainThread, on(isProcessRunning)});
}

}  // namespace tvr
