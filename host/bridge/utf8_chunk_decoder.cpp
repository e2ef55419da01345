/*
 * Joins the held-back bytes with each new chunk, then decodes all but the new unfinished end.
 */
#include "bridge/utf8_chunk_decoder.hpp"

#include <utility>

#include "bridge/utf8.hpp"

namespace tvr {

std::string Utf8ChunkDecoder::append(std::string_view bytes) {
    // Declared out here because bytes may view it until the return.
    std::string joined;
    if (!tail_.empty()) {
        joined = std::exchange(tail_, {});
        joined.append(bytes);
        bytes = joined;
    }
    std::size_t kept = incompleteUtf8Tail(bytes);
    tail_.assign(bytes.substr(bytes.size() - kept));
    return toValidUtf8(bytes.substr(0, bytes.size() - kept));
}

std::string Utf8ChunkDecoder::finish() { return toValidUtf8(std::exchange(tail_, {})); }

}  // namespace tvr
