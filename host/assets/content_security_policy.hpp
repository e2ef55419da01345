#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tvr {

// The policy sent with every HTML answer. `scriptHashes` are appended to
// script-src; `extraConnectSources` (the local back end's loopback origin in
// local builds, nothing in production) to connect-src.
std::string contentSecurityPolicy(std::span<const std::string_view> scriptHashes,
                                  std::span<const std::string_view> extraConnectSources);

}  // namespace tvr
