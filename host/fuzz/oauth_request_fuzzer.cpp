// The OAuth loopback listener's handling of the one read a browser (or
// anything else on this machine) sends it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/utf8.hpp"
#include "commands/oauth_code.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvr;
    // The listener reads at most 8192 bytes and decodes them lossily first.
    if (size > 8192) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto code = findOAuthCode(toValidUtf8(bytes));
    if (code) {
        // The event carries the code as a JSON string: it must be valid text.
        FUZZ_CHECK(validUtf8Prefix(*code) == code->size());
        FUZZ_CHECK(bytes.find("code=") != std::string_view::npos);
    }
    // Parameter decoding on raw bytes: never longer than two bytes per input
    // byte, always valid text.
    std::string decoded = decodeOAuthParameter(bytes);
    FUZZ_CHECK(decoded.size() <= 2 * bytes.size());
    FUZZ_CHECK(validUtf8Prefix(decoded) == decoded.size());
    return 0;
}
