#pragma once

#include <functional>

#include "bridge/arguments.hpp"
#include "bridge/result.hpp"

namespace tvr {

using CommandResult = Result<Json>;
// Answers one call. Called exactly once per call, possibly from a worker thread.
using Reply = std::function<void(CommandResult)>;

}  // namespace tvr
