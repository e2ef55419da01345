/*
 * Binary-searches the sorted asset table for an exact path.
 */
#include "assets/asset_table.hpp"

#include <algorithm>

namespace tvr {

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
    auto found = std::lower_bound(assets.begin(), assets.end(), key,
                                  [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
    // A missing key lands on the next greater one, or on the end.
    if (found == assets.end() || found->key != key) return nullptr;
    return &*found;
}

}  // namespace tvr
