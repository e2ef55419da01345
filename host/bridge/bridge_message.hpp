#pragma once
// One call as the page (or a line of tvr-commands) sends it:
// {"id": .., "cmd": "name", "args": {..}}.
//
// The text comes from outside, so parsing is bounded: nesting deeper than
// kMaxCallDepth or text longer than kMaxCallBytes is refused with an error
// rather than parsed (copying or printing a deeply nested value recurses once
// per level and would overflow the stack).

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/arguments.hpp"
#include "bridge/result.hpp"

namespace tvr {

inline constexpr int kMaxCallDepth = 64;
inline constexpr std::size_t kMaxCallBytes = 16 * 1024 * 1024;

struct BridgeCall {
    Json id;  // null when absent
    std::string command;
    Json args;  // an empty object when absent
};

// JSON text within the bounds above, or the reason it is refused.
Result<Json> parseBoundedJson(std::string_view text);

// A call object: `cmd` must be a string; `id` and `args` are taken as sent.
Result<BridgeCall> parseBridgeCall(std::string_view text);

}  // namespace tvr
