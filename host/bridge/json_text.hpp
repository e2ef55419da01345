#pragma once
// The JSON text of an answer or event, as the host sends it.

#include <functional>
#include <string>
#include <string_view>

#include "bridge/arguments.hpp"

namespace tvr {

// Compact JSON text of `value`: what value.dump() writes with characters
// outside ASCII kept as they are and each invalid UTF-8 subsequence replaced by
// U+FFFD. Answers can carry tens of megabytes of program output, so the text is
// sized once and strings are copied a run at a time between the characters
// that need escaping.
std::string jsonText(const Json& value);

// The same text handed to `write` in pieces of a few hundred kilobytes, for a
// stream that need not hold all of it at once.
void writeJsonText(const Json& value, const std::function<void(std::string_view)>& write);

}  // namespace tvr
