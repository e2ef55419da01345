#include "pty/pty_reader.hpp"

#include <system_error>
#include <thread>

#include "bridge/utf8.hpp"

namespace tvr {
namespace {

constexpr std::size_t kChunk = 4096;

void drainTerminal(UniqueFd reader, std::shared_ptr<PtyOutputBuffer> output) {
    char chunk[kChunk];
    while (true) {
        ssize_t n = retryOnEintr([&] { return ::read(reader.get(), chunk, kChunk); });
        // 0 or an error ends the output; EIO is how the master reports that
        // every holder of the terminal side has gone.
        if (n <= 0) break;
        // Each chunk is decoded on its own: a character split across two reads
        // becomes replacement characters, as the page expects.
        output->append(toValidUtf8(std::string_view(chunk, static_cast<std::size_t>(n))));
    }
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
