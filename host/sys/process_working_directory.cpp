/*
 * Finds a process's current directory by one of two routes, chosen on each call by whether the
 * process table is there. With a table its answer is final: a failed link read is returned as an
 * error and lsof is not tried. Without one, lsof runs under the time limit and its output is
 * searched for the path. Both routes pass their text through toValidUtf8.
 */
#include "sys/process_working_directory.hpp"

#include <cerrno>
#include <optional>
#include <unistd.h>

#include "bridge/utf8.hpp"
#include "sys/run_to_completion.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {
namespace {

constexpr const char* kUnknown = "Could not determine CWD";

bool hasProcessTable(const std::string& processTable) {
    return ::access((processTable + "/self").c_str(), F_OK) == 0;
}

Result<std::string> fromProcessTable(pid_t pid, const std::string& processTable) {
    const std::string link = processTable + "/" + std::to_string(pid) + "/cwd";
    std::string target(256, '\0');
    while (true) {
        ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) {
            // Gone, or a zombie: an ended shell has no directory.
            if (errno == ENOENT || errno == ESRCH) return fail(kUnknown);
            return fail(std::string(kUnknown) + ": " + systemErrorText(errno));
        }
        // readlink cuts a long target silently and adds no terminator, so only a length below the
        // buffer's size proves it complete. A target of exactly 256 bytes is read again with 512.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return toValidUtf8(target);
        }
        target.resize(target.size() * 2);  // may have been cut short
    }
}

Result<std::string> fromLsof(pid_t pid, std::chrono::milliseconds timeLimit) {
    // -a makes lsof require both the pid and the cwd descriptor; without it, a match on either
    // would be listed.
    auto lsof = runToCompletion("lsof", {"-a", "-p", std::to_string(pid), "-d", "cwd", "-Fn"}, timeLimit);
    if (!lsof) return fail("lsof failed: " + lsof.error());
    auto cwd = cwdFromLsofOutput(toValidUtf8(lsof.value().standardOutput));
    if (!cwd) return fail(kUnknown);
    return *cwd;
}

}  // namespace

std::optional<std::string> cwdFromLsofOutput(const std::string& output) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r' && end != std::string::npos) line.pop_back();
        // From the lines p42, fcwd and n/home, the first two are passed over and /home is
        // returned.
        if (!line.empty() && line.front() == 'n') return line.substr(1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

Result<std::string> processWorkingDirectory(pid_t pid, const std::string& processTable,
                                            std::chrono::milliseconds lsofTimeLimit) {
    if (hasProcessTable(processTable)) return fromProcessTable(pid, processTable);
    return fromLsof(pid, lsofTimeLimit);
}

}  // namespace tvr
