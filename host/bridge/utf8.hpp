#pragma once
// Lossy UTF-8: every maximal invalid or incomplete subsequence becomes one
// U+FFFD, the way browsers and most runtimes decode bytes into text.

#include <string>
#include <string_view>

namespace tvr {

std::string toValidUtf8(std::string_view bytes);

// Length of the trailing bytes of `bytes` that start a valid but incomplete
// UTF-8 sequence (0 when the text ends on a boundary). Lets a streaming reader
// hold them back instead of splitting a character.
std::size_t incompleteUtf8Tail(std::string_view bytes);

}  // namespace tvr
