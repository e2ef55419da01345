/*
 * Keeps commands by name and carries a call from its JSON arguments to its reply. Arguments are
 * decoded on the caller's thread; the body then runs there or on a detached thread, as the command
 * declares.
 */
#include "bridge/command_table.hpp"

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace tvr {

std::string unknownCommandMessage(const std::string& name) {
    return "command " + name + " not found";
}

void CommandTable::add(CommandSpec spec) {
    // Copied, not moved, so the stored spec keeps its own name. Adding a name again replaces the
    // earlier command.
    auto name = spec.name;
    commands_.insert_or_assign(std::move(name), std::move(spec));
}

const CommandSpec* CommandTable::find(const std::string& name) const {
    auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, spec] : commands_) out.push_back(name);
    return out;
}

bool CommandTable::dispatch(const std::string& name, const Json& args, Reply reply) const {
    const CommandSpec* spec = find(name);
    if (!spec) {
        reply(fail(unknownCommandMessage(name)));
        return false;
    }
    auto decoded = decodeArguments(name, spec->args, args);
    if (!decoded) {
        reply(fail(decoded.error()));
        // True despite the error, because the result tells whether the name is known, not whether
        // the call succeeded.
        return true;
    }
    if (spec->runsOn == RunsOn::MainThread) {
        reply(spec->body(decoded.value()));
        return true;
    }
    // One thread per call: no pool, so a slow call never holds up another.
    // The reply stays reachable here should the thread fail to start.
    auto shared = std::make_shared<Reply>(std::move(reply));
    try {
        // The thread owns copies of the body and the decoded arguments, since it can outlive this
        // call and the caller's JSON.
        std::thread([body = spec->body, arguments = std::move(decoded.value()), shared] {
            (*shared)(body(arguments));
        }).detach();
    } catch (const std::system_error& error) {
        (*shared)(fail("Failed to start a thread for `" + name + "`: " + error.code().message()));
    }
    return true;
}

}  // namespace tvr
