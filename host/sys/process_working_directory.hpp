#pragma once
// Where a running process is, as the operating system knows it. Reading it can
// take long (lsof on an unresponsive network mount), so callers keep it off the
// window's thread.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

#include "bridge/result.hpp"

namespace tvr {

// lsof gets this long before it is given up.
inline constexpr std::chrono::milliseconds kLsofTimeLimit{5000};

// The working directory of `pid` as an absolute path with symbolic links
// resolved: read from the process table mounted at `processTable`
// (`<table>/<pid>/cwd`), or, where there is no such table, from lsof's field
// output. "Could not determine CWD" when the process has none (it has ended),
// "lsof failed: " + why when lsof cannot run or runs out of time.
Result<std::string> processWorkingDirectory(pid_t pid, const std::string& processTable = "/proc",
                                            std::chrono::milliseconds lsofTimeLimit = kLsofTimeLimit);

// The first line of lsof's field output that starts with n, without the n.
std::optional<std::string> cwdFromLsofOutput(const std::string& output);

}  // namespace tvr
