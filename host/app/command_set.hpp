#pragma once

#include "bridge/command_table.hpp"

namespace tvr {

// Every native command the page may call.
CommandTable buildCommandTable();

}  // namespace tvr
