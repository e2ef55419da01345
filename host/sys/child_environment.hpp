#pragma once
// The environment of every program the host starts: the host's own, less the
// service key and the app's own settings. A terminal session's shell also
// learns that its terminal is the page's emulator, not whatever terminal the
// app was started from.

#include <string>
#include <vector>

namespace tvr {

enum class ChildKind {
    Program,          // run_command, spawn_process and the host's own helpers
    TerminalSession,  // the shell of a terminal session
};

// The emulator the page draws terminal sessions with.
inline constexpr const char* kTerminalType = "xterm-256color";
inline constexpr const char* kTerminalColours = "truecolor";

// "NAME=value" entries for a child of `kind`, from `host` (the same form, as
// in `environ`). Order is kept; what is added comes last.
std::vector<std::string> childEnvironment(const std::vector<std::string>& host, ChildKind kind);

// The same, from the host's current environment.
std::vector<std::string> childEnvironment(ChildKind kind);

}  // namespace tvr
