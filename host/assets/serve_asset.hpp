#pragma once
// Turns a request path of the page's origin into the asset to answer with.

#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"

namespace tvr {

struct AssetResponse {
    std::string body;  // decompressed bytes
    std::string contentType;
    std::optional<std::string> contentSecurityPolicy;  // HTML answers only
};

// The table key a request path resolves to, or none when not even the entry
// document exists.
std::optional<std::string> resolveAssetKey(const AssetTable& table, std::string_view requestPath);

std::string contentTypeFor(std::string_view key);

// Resolves, decompresses just that asset and attaches the policy to HTML.
std::optional<AssetResponse> serveAsset(const AssetTable& table, std::string_view requestPath);

}  // namespace tvr
