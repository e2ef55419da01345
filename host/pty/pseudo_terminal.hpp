#pragma once
// Opening and sizing pseudo-terminal pairs.

#include <cstdint>
#include <variant>

#include "bridge/result.hpp"
#include "sys/unique_fd.hpp"

namespace tvr {

struct PseudoTerminal {
    UniqueFd master;    // the host's side
    UniqueFd terminal;  // the side a shell runs on
};

// A pair of `rows` by `cols` (pixel sizes 0), both ends close-on-exec. The
// error is the system's text.
Result<PseudoTerminal> openPseudoTerminal(std::uint16_t cols, std::uint16_t rows);

// Sets the terminal size; the foreground program learns it through SIGWINCH.
Result<std::monostate> resizePseudoTerminal(int masterFd, std::uint16_t cols, std::uint16_t rows);

}  // namespace tvr
