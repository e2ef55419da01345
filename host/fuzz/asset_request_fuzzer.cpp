// Asset request resolution: every path of the page's origin that the web view
// may ask for, against a small table built the way the embedder builds the
// real one.
#include <brotli/encode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/serve_asset.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

// Owns the bytes the asset table refers to. Each asset holds a raw pointer into packed, so the
// vectors must stay unchanged once built, and a copy of this object would still point into the
// original. Index i means the same asset in keys, bodies, packed and assets.
struct Table {
    std::vector<std::string> keys, bodies;
    std::vector<std::vector<unsigned char>> packed;
    std::vector<tvr::EmbeddedAsset> assets;
    std::vector<std::string_view> hashes{"'sha256-AAAA'"};
    tvr::AssetTable table;

    Table() {
        // The keys stand in ascending byte order, and one holds a two-byte UTF-8 character to
        // cover names outside ASCII.
        keys = {"/about.html", "/assets/index-Ab12.js", "/assets/index-Cd34.css", "/caf\xC3\xA9.js",
                "/docs/index.html", "/index.html"};
        for (const auto& key : keys) {
            bodies.push_back("body of " + key);
            const std::string& body = bodies.back();
            std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(body.size()) + 16);
            // Goes in as the buffer's capacity and comes back as the number of bytes written, to
            // which the buffer is then cut.
            std::size_t size = out.size();
            BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                                  reinterpret_cast<const std::uint8_t*>(body.data()), &size, out.data());
            out.resize(size);
            packed.push_back(std::move(out));
        }
        // Runs after keys and packed are complete, so no reallocation can move what is taken here.
        // The last number is the unpacked length: 19 for "/index.html", 8 for "body of " plus 11.
        for (std::size_t i = 0; i < keys.size(); ++i)
            assets.push_back({keys[i], packed[i].data(), packed[i].size(), bodies[i].size()});
        table = tvr::AssetTable{assets, hashes, {}, {}};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Table fixture;
    std::string_view path(reinterpret_cast<const char*>(data), size);

    auto key = tvr::resolveAssetKey(fixture.table, path);
    // The entry document is in the table, so every path resolves to some key.
    FUZZ_CHECK(key && fixture.table.find(*key));
    // An exact key must resolve to itself, not to the entry document or another fallback.
    if (std::find(fixture.keys.begin(), fixture.keys.end(), path) != fixture.keys.end()) FUZZ_CHECK(*key == path);

    auto answer = tvr::serveAsset(fixture.table, path);
    FUZZ_CHECK(answer);
    auto index = std::find(fixture.keys.begin(), fixture.keys.end(), *key) - fixture.keys.begin();
    // The table was given only compressed bytes, so equality with the plain text also proves the
    // unpacking.
    FUZZ_CHECK(answer->body == fixture.bodies[static_cast<std::size_t>(index)]);
    FUZZ_CHECK(answer->contentType == tvr::contentTypeFor(*key));
    // Checks both directions: HTML must carry a policy, and other types must not.
    FUZZ_CHECK(answer->contentSecurityPolicy.has_value() == (answer->contentType == "text/html"));
    return 0;
}
