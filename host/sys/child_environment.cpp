#include "sys/child_environment.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

extern char** environ;

namespace tvr {
namespace {

// The host reads the key on every call; no program it starts needs it, and
// any of them (a package a course has the student install) could print it.
constexpr std::string_view kServiceKey = "ANTHROPIC_API_KEY";
// The app's own settings (TVR_COMPOSITING) and those of its tools.
constexpr std::string_view kAppSettingsPrefix = "TVR_";

// What the terminal the app was started from says about itself. The page's
// emulator is always the terminal of a session, so none of these is true there.
constexpr std::string_view kTerminalIdentityNames[] = {
    "TERM",          "COLORTERM",  "TERMCAP",     "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "TERM_SESSION_ID",
    "TMUX",          "STY",        "WINDOW",      "WINDOWID",     "VTE_VERSION",          "LC_TERMINAL",
    "LC_TERMINAL_VERSION", "WT_SESSION", "WT_PROFILE_ID", "TILIX_ID", "ZELLIJ",
    // The launching terminal's size, which would override the session's own.
    "COLUMNS",       "LINES",
};
constexpr std::string_view kTerminalIdentityPrefixes[] = {
    "TMUX_", "KITTY_", "KONSOLE_", "GNOME_TERMINAL_", "ALACRITTY_", "WEZTERM_", "TERMINATOR_", "ITERM_", "ZELLIJ_",
};

std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool isRemoved(std::string_view name, ChildKind kind) {
    if (name == kServiceKey || name.starts_with(kAppSettingsPrefix)) return true;
    if (kind != ChildKind::TerminalSession) return false;
    return std::ranges::find(kTerminalIdentityNames, name) != std::end(kTerminalIdentityNames) ||
           std::ranges::any_of(kTerminalIdentityPrefixes, [&](std::string_view p) { return name.starts_with(p); });
}

}  // namespace

std::vector<std::string> childEnvironment(const std::vector<std::string>& host, ChildKind kind) {
    std::vector<std::string> child;
    child.reserve(host.size() + 2);
    for (const auto& entry : host)
        if (!isRemoved(nameOf(entry), kind)) child.push_back(entry);
    if (kind == ChildKind::TerminalSession) {
        child.push_back(std::string("TERM=") + kTerminalType);
        child.push_back(std::string("COLORTERM=") + kTerminalColours);
    }
    return child;
}

std::vector<std::string> childEnvironment(ChildKind kind) {
    std::vector<std::string> host;
    for (char** entry = environ; *entry; ++entry) host.emplace_back(*entry);
    return childEnvironment(host, kind);
}

}  // namespace tvr
