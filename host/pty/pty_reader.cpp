#include "pty/pty_reader.hpp"

#include <system_error>
#include <thread>

#include "bridge/utf8_chunk_decoder.hpp"
#include "sys/retry_on_eintr.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {
namespace {

constexpr std::size_t kChunk = 4096;

void drainTerminal(UniqueFd reader, std::shared_ptr<PtyOutputBuffer> output) {
    char chunk[kChunk];
    Utf8ChunkDecoder decoder;
    while (true) {
        ssize_t n = retryOnEintr([&] { return ::read(reader.get(), chunk, kChunk); });
        // 0 or an error ends the output; EIO is how the master reports that
        // every holder of the terminal side has gone.
        if (n <= 0) break;
        // A character split between two reads waits for its last bytes.
        output->append(decoder.append(std::string_view(chunk, static_cast<std::size_t>(n))));
    }
    if (std::string rest = decoder.finish(); !rest.empty()) output->append(rest);
    output->markEnded();
}

}  // namespace

Result<std::monostate> startPtyReader(UniqueFd reader, std::shared_ptr<PtyOutputBuffer> output) {
    try {
        std::thread(drainTerminal, std::move(reader), std::move(output)).detach();
    } catch (const std::system_error& error) {
        return fail(systemErrorText(error.code().value()));
    }
    return std::monostate{};
}

}  // namespace tvr
