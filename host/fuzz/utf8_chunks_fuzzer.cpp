// Lossy UTF-8 decoding of terminal output and the JSON text it is sent in.
// Input: one byte saying where to cut, then the output bytes. Decoding the
// chunks one by one must give exactly the text of decoding the whole, and that
// text must survive the host's JSON writer unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/json_text.hpp"
#include "bridge/utf8.hpp"
#include "bridge/utf8_chunk_decoder.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvr;
    if (size == 0) return 0;
    std::size_t cut = 1 + data[0] % 7;  // chunk sizes 1..7 put a cut inside most characters
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string whole = toValidUtf8(bytes);
    FUZZ_CHECK(validUtf8Prefix(whole) == whole.size());
    FUZZ_CHECK(toValidUtf8(std::string(bytes)) == whole);
    FUZZ_CHECK((validUtf8Prefix(bytes) == bytes.size()) == (whole == bytes));

    Utf8ChunkDecoder decoder;
    std::string joined;
    for (std::size_t at = 0; at < bytes.size(); at += cut) joined += decoder.append(bytes.substr(at, cut));
    joined += decoder.finish();
    FUZZ_CHECK(joined == whole);

    std::string text = jsonText(Json(std::string(bytes)));
    FUZZ_CHECK(text == Json(whole).dump());
    Json back = Json::parse(text, nullptr, false);
    FUZZ_CHECK(back.is_string() && back.get_ref<const std::string&>() == whole);
    return 0;
}
