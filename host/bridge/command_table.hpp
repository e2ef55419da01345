#pragma once
// The command table: every native command the page may call, with its
// declared arguments, where it runs, and its body. A body carries whatever
// state it works on (the modules that register commands hand it their
// registries), so the table knows nothing of them.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/arguments.hpp"
#include "bridge/command_reply.hpp"

namespace tvr {

using CommandBody = std::function<CommandResult(const Arguments&)>;

enum class RunsOn {
    MainThread,   // runs on the caller's thread before dispatch returns
    Background,   // runs on a thread of its own; answers when done
};

struct CommandSpec {
    std::string name;
    std::vector<ArgSpec> args;
    RunsOn runsOn = RunsOn::MainThread;
    CommandBody body;
};

class CommandTable {
public:
    void add(CommandSpec spec);
    const CommandSpec* find(const std::string& name) const;
    std::vector<std::string> names() const;

    // Handles one call: decodes, runs (or starts) the body and answers through
    // `reply` exactly once. Unknown names and bad arguments are refused before
    // any body runs. Returns whether the command is known.
    bool dispatch(const std::string& name, const Json& args, Reply reply) const;

private:
    std::map<std::string, CommandSpec> commands_;
};

std::string unknownCommandMessage(const std::string& name);

}  // namespace tvr
