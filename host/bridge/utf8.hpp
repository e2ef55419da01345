#pragma once
// Lossy UTF-8: every maximal invalid or incomplete subsequence becomes one
// U+FFFD, the way browsers and most runtimes decode bytes into text.

#include <string>
#include <string_view>

namespace tvr {

std::string toValidUtf8(std::string_view bytes);
std::string toValidUtf8(const char* bytes);
// The same, keeping the buffer when the bytes are valid already (the usual
// case for program output, which can be tens of megabytes).
std::string toValidUtf8(std::string&& bytes);

// The sequence that starts at `i`: a whole valid character, or the maximal
// invalid subsequence that stands for one U+FFFD.
struct Utf8Sequence {
    std::size_t length;
    bool valid;
};
Utf8Sequence utf8SequenceAt(std::string_view bytes, std::size_t i);

// Length of the longest prefix of `bytes` made of complete, valid sequences.
std::size_t validUtf8Prefix(std::string_view bytes);

// Length of the trailing bytes of `bytes` that start a valid but incomplete
// UTF-8 sequence (0 when the text ends on a boundary). Lets a streaming reader
// hold them back instead of splitting a character.
std::size_t incompleteUtf8Tail(std::string_view bytes);

}  // namespace tvr
