#pragma once

#include <functional>
#include <string>

#include "bridge/arguments.hpp"

namespace tvr {

// Emits a named event with a JSON payload to every listener of the page.
// Callable from any thread.
using EventEmitter = std::function<void(const std::string& name, const Json& payload)>;

}  // namespace tvr
