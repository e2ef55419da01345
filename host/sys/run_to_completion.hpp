#pragma once
// Running a program to completion and collecting what it printed.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.hpp"

namespace tvr {

struct CollectedOutput {
    std::string standardOutput;  // raw bytes
    std::string standardError;   // raw bytes
    int waitStatus = 0;
};

// Starts `program` with `args` (no shell), its standard input at end of input
// at once, and drains its standard output and standard error together, so
// neither pipe can fill up and stall it. Returns once the program has ended and
// both streams have closed. Fails with the system's text when it cannot start.
// With a time limit, a program still running when it passes is killed (and
// collected once it ends, without waiting here) and the call fails with
// "timed out after <n> ms".
Result<CollectedOutput> runToCompletion(const std::string& program, const std::vector<std::string>& args,
                                        std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

}  // namespace tvr
