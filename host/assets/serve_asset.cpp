/*
 * Answers a request path with an embedded file. The path is resolved to a table key, the Brotli
 * data under that key is decompressed into a fresh string, and the content type follows from the
 * key's extension. An empty result covers both a path with no match and data that fails to
 * decompress.
 */
#include "assets/serve_asset.hpp"

#include <array>

#include <brotli/decode.h>

#include "assets/content_security_policy.hpp"
#include "bridge/hex_digit.hpp"
#include "bridge/utf8.hpp"

namespace tvr {
namespace {

// "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Both digits must lie inside the path, so "%4" at the end is copied unchanged, while
        // "%41" passes at i = 0 (2 < 3) and gives 4 * 16 + 1 = 65, "A".
        if (path[i] == '%' && i + 2 < path.size()) {
            int hi = hexDigitValue(path[i + 1]), lo = hexDigitValue(path[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += path[i];
    }
    // Comes last because escapes can spell bytes that are not valid UTF-8.
    return toValidUtf8(out);
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string contentTypeFor(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain"},
    }};
    for (const auto& [extension, type] : kTypes)
        if (endsWith(key, extension)) return std::string(type);
    return "application/octet-stream";
}

std::optional<std::string> resolveAssetKey(const AssetTable& table, std::string_view requestPath) {
    // Only one slash goes, and before decoding, so a final "%2F" stays part of the name.
    if (!requestPath.empty() && requestPath.back() == '/') requestPath.remove_suffix(1);
    std::string decoded = percentDecode(requestPath);
    std::string candidate;
    if (decoded.empty()) candidate = "index.html";
    else candidate = decoded.front() == '/' ? decoded.substr(1) : decoded;

    // The first key present wins: "/docs/" tries "/docs", "/docs.html", "/docs/index.html" and
    // then the entry document, which therefore also answers unknown paths.
    for (const std::string& key : {"/" + candidate, "/" + candidate + ".html", "/" + candidate + "/index.html",
                                   std::string("/index.html")}) {
        if (table.find(key)) return key;
    }
    return std::nullopt;
}

std::optional<AssetResponse> serveAsset(const AssetTable& table, std::string_view requestPath) {
    auto key = resolveAssetKey(table, requestPath);
    if (!key) return std::nullopt;
    const EmbeddedAsset* asset = table.find(*key);

    AssetResponse response;
    response.body.resize(asset->originalSize);
    // Holds the room available going in and the bytes written coming out, so a short result is
    // caught below.
    std::size_t decodedSize = response.body.size();
    auto status = BrotliDecoderDecompress(asset->compressedSize, asset->compressed, &decodedSize,
                                          reinterpret_cast<std::uint8_t*>(response.body.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != asset->originalSize) return std::nullopt;

    // Goes by the resolved key, so "/docs" found as "/docs.html" counts as HTML and gets the
    // policy.
    response.contentType = contentTypeFor(*key);
    if (response.contentType == "text/html")
        response.contentSecurityPolicy = contentSecurityPolicy(table.scriptHashes, table.extraConnectSources, table.extraVideoSources);
    return response;
}

}  // namespace tvr
