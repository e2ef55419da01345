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

#include "app/command_set.hpp"
#include "bridge/bridge_message.hpp"

namespace {

std::mutex outputMutex;

void writeLine(const tvr::Json& line) {
    std::string text = line.dump(-1, ' ', false, tvr::Json::error_handler_t::replace);
    std::lock_guard lock(outputMutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    using namespace tvr;
    auto* state = new HostState();  // outlives detached threads
    state->emit = [](const std::string& name, const Json& payload) {
        writeLine(Json{{"event", name}, {"payload", payload}});
    };
    static const CommandTable commands = buildCommandTable();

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
        commands.dispatch(call.value().command, call.value().args, *state,
                          [id = std::move(call.value().id)](CommandResult result) {
                              writeLine(result.ok() ? Json{{"id", id}, {"ok", result.value()}}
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
