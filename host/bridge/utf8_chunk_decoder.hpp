#pragma once
// Lossy UTF-8 decoding of a byte stream that arrives in chunks (terminal
// reads). A character whose bytes are split between two chunks is decoded
// whole: the incomplete tail of one chunk waits for the next. The text is the
// same as decoding the whole stream at once with toValidUtf8.

#include <string>
#include <string_view>

namespace tvr {

class Utf8ChunkDecoder {
public:
    // The text of `bytes` up to the last complete character; a trailing
    // incomplete (but so far valid) sequence is kept for the next call.
    std::string append(std::string_view bytes);
    // The stream has ended: the kept tail, decoded lossily (one U+FFFD), or
    // the empty text. The decoder starts afresh afterwards.
    std::string finish();

private:
    std::string tail_;  // at most 3 bytes
};

}  // namespace tvr
