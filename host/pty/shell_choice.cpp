/*
 * Lists possible shells in order of preference, picks the first whose path exists, and finds the
 * directory to start in. Each lookup has a fallback, so an unset variable is not an error.
 */
#include "pty/shell_choice.hpp"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/utf8.hpp"

namespace tvr {
namespace {

std::string trimmed(const std::string& text) {
    constexpr const char* kBlanks = " \t\n\v\f\r";
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    // For two blanks, "/bin/zsh" and a line feed, first is 2 and the last non-blank is 9, giving a
    // length of 8.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::vector<std::string> shellCandidates() {
    std::vector<std::string> candidates;
    if (const char* shell = std::getenv("SHELL"); shell && toValidUtf8(shell) == shell) candidates.push_back(shell);
    for (const char* fixed : {"/bin/zsh", "/bin/bash", "/bin/sh"}) candidates.push_back(fixed);
    return candidates;
}

Result<std::string> resolveShell(const std::vector<std::string>& candidates) {
    std::string checked;
    for (const auto& candidate : candidates) {
        std::string path = trimmed(candidate);
        if (path.empty()) continue;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) return path;
        checked += (checked.empty() ? "" : ", ") + path;
    }
    return fail("Unable to resolve a shell for the PTY session. Checked: " + checked);
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no size to suggest.
    std::string scratch(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the account has no entry, leaving found null. The strings of
    // an entry lie in scratch, so the result is copied out before scratch goes.
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return "/";
}

}  // namespace tvr
