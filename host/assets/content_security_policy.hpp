#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tvr {

// The policy sent with every HTML answer. `scriptHashes` are appended to
// script-src; `extraConnectSources` (the local back end's loopback origin in
// local builds, nothing in production) to connect-src; `extraVideoSources`
// (the local back end's video stand-in in local builds) to frame-src and
// media-src.
std::string contentSecurityPolicy(std::span<const std::string_view> scriptHashes,
                                  std::span<const std::string_view> extraConnectSources,
                                  std::span<const std::string_view> extraVideoSources = {});

}  // namespace tvr
