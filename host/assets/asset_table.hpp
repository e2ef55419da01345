#pragma once
// The page's build output, stored in the executable: a read-only table of
// Brotli-compressed files keyed by their absolute path on the page's origin.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

struct EmbeddedAsset {
    std::string_view key;  // "/index.html", "/assets/index-<hash>.js", ...
    const unsigned char* compressed;
    std::size_t compressedSize;
    std::size_t originalSize;
};

struct AssetTable {
    std::span<const EmbeddedAsset> assets;             // sorted by key
    std::span<const std::string_view> scriptHashes;     // "'sha256-<base64>'" of each script
    std::span<const std::string_view> extraConnectSources;  // local builds only
    std::span<const std::string_view> extraVideoSources;    // local builds only: the video stand-in
    std::span<const std::string_view> backendOrigins;       // the back end's exact origins ("https://host")

    const EmbeddedAsset* find(std::string_view key) const;
};

// The table generated from the page build and compiled into the host.
const AssetTable& embeddedAssets();

}  // namespace tvr
