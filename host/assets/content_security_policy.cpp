/*
 * Builds the page's Content-Security-Policy as a single string. Fixed sources are merged with the
 * caller's script hashes and extra origins, and each list is joined with spaces. The directives
 * are then strung together in the order they are listed.
 */
#include "assets/content_security_policy.hpp"

#include <utility>
#include <vector>

namespace tvr {
namespace {

// Outside sources the page needs: the video player, its static content, the
// database's long-poll scripts, fonts.
constexpr std::string_view kVideoWebOrigin = "https://www.youtube.com";
constexpr std::string_view kVideoStaticOrigin = "https://s.ytimg.com";
constexpr std::string_view kDatabaseSubdomains = "https://*.firebaseio.com";
constexpr std::string_view kFontFiles = "https://fonts.gstatic.com";
constexpr std::string_view kFontStyles = "https://fonts.googleapis.com";
constexpr std::string_view kVideoDelivery = "https://*.googlevideo.com";
constexpr std::string_view kVideoWebSubdomains = "https://*.youtube.com";

std::string join(const std::vector<std::string_view>& parts) {
    std::string out;
    for (auto part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

}  // namespace

std::string contentSecurityPolicy(std::span<const std::string_view> scriptHashes,
                                  std::span<const std::string_view> extraConnectSources,
                                  std::span<const std::string_view> extraVideoSources) {
    // These lists only view the constants and the caller's text; join copies them into owned
    // strings.
    std::vector<std::string_view> script{"'self'", "'unsafe-inline'", kVideoWebOrigin, kVideoStaticOrigin,
                                         kDatabaseSubdomains};
    // Once a valid hash is in the list, browsers that support hashes ignore 'unsafe-inline', so an
    // inline script then needs a matching hash.
    script.insert(script.end(), scriptHashes.begin(), scriptHashes.end());
    std::vector<std::string_view> connect{"'self'", "https:", "wss:"};
    connect.insert(connect.end(), extraConnectSources.begin(), extraConnectSources.end());

    // A directive named here replaces default-src instead of adding to it, so without 'self' the
    // page cannot frame its own files.
    std::vector<std::string_view> frame{kVideoWebOrigin};
    frame.insert(frame.end(), extraVideoSources.begin(), extraVideoSources.end());
    std::vector<std::string_view> media{"blob:", "'self'", kVideoDelivery, kVideoWebSubdomains};
    media.insert(media.end(), extraVideoSources.begin(), extraVideoSources.end());

    std::vector<std::pair<std::string_view, std::string>> directives{
        {"default-src", "'self'"},
        {"frame-src", join(frame)},
        {"script-src", join(script)},
        {"connect-src", join(connect)},
        {"font-src", std::string(kFontFiles)},
        {"style-src", join({"'self'", "'unsafe-inline'", kFontStyles})},
        {"img-src", "'self' data: https: blob:"},
        {"media-src", join(media)},
        // No form in the page posts anywhere: one that course content or an
        // answer slipped in is stopped before its fields leave.
        {"form-action", "'none'"},
    };
    std::string policy;
    for (const auto& [name, sources] : directives) {
        // The separator goes before every directive but the first, so the text starts "default-src
        // 'self'; frame-src " and has no trailing semicolon.
        if (!policy.empty()) policy += "; ";
        policy += name;
        policy += ' ';
        policy += sources;
    }
    return policy;
}

}  // namespace tvr
