#pragma once
// Which shell a new terminal session runs, and where it starts.

#include <string>
#include <vector>

#include "bridge/result.hpp"

namespace tvr {

// SHELL (when set and valid UTF-8), then /bin/zsh, /bin/bash, /bin/sh.
std::vector<std::string> shellCandidates();

// The first candidate that exists once trimmed of surrounding white space;
// blank candidates are skipped. Fails with the list of paths checked.
Result<std::string> resolveShell(const std::vector<std::string>& candidates);

// HOME, else the account's home directory, else "/".
std::string homeDirectory();

}  // namespace tvr
