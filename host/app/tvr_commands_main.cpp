// tvr-commands: the host's command table without a window, for scripting,
// tests and benchmarks. One JSON call per line on standard input:
//   {"id":1,"cmd":"read_pty","args":{"id":1}}
// One JSON line per answer on standard output: {"id":1,"ok":...} or
// {"id":1,"err":"..."}; emitted events as {"event":NAME,"payload":...}.
// Synchronous commands run in input order on this thread; background ones
// answer as they finish. End of input waits for every answer, then runs the
// same exit handling as the window.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>

#include "app/command_set.hpp"
#include "bridge/bridge_message.hpp"
#include "bridge/json_text.hpp"

namespace {

std::mutex outputMutex;

void writeLine(const tvr::Json& line) {
    std::lock_guard lock(outputMutex);
    // Streamed: an answer can carry tens of megabytes of program output.
    tvr::writeJsonText(line, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    using namespace tvr;
    // Input is read only through std::cin, so it need not stay in step with
    // C stdio; unsynced, a line is read a buffer at a time, not byte by byte.
    std::ios::sync_with_stdio(false);
    // Never freed: detached threads may still use it as the process ends.
    static auto* const state = new HostState();
    state->emit = [](const std::string& name, const Json& payload) {
        writeLine(Json{{"event", name}, {"payload", payload}});
    };
    static const CommandTable commands = buildCommandTable(*state);

    static std::mutex countMutex;
    static std::condition_variable allAnswered;
    static int outstanding = 0;

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto call = parseBridgeCall(line);
        if (!call) {
            writeLine(Json{{"id", nullptr}, {"err", call.error()}});
            continue;
        }
        {
            std::lock_guard lock(countMutex);
            ++outstanding;
        }
        commands.dispatch(call.value().command, call.value().args,
                          [id = std::move(call.value().id)](CommandResult result) {
                              writeLine(result.ok() ? Json{{"id", id}, {"ok", std::move(result.value())}}
                                                    : Json{{"id", id}, {"err", result.error()}});
                              std::lock_guard lock(countMutex);
                              --outstanding;
                              allAnswered.notify_all();
                          });
    }
    {
        std::unique_lock lock(countMutex);
        allAnswered.wait(lock, [] { return outstanding == 0; });
    }
    killChildrenAtExit(state->processes);
    return 0;
}
