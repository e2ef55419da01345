/*
 * Turns origins into patterns that cover every path of a host. corsAllowlistPatterns runs each
 * origin through schemeAndHost, which checks scheme, host and port in turn and gives up at the
 * first part that does not fit. A refused origin is skipped without an error, and the others keep
 * their input order.
 */
#include "shell/gtk/cors_allowlist.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tvr::gtk {
namespace {

bool isHostChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "scheme://host" of a plain http or https origin, its port dropped; nothing
// for anything else.
std::optional<std::string> schemeAndHost(std::string_view origin) {
    std::string_view scheme;
    for (std::string_view candidate : {"https://", "http://"})
        if (origin.substr(0, candidate.size()) == candidate) scheme = candidate;
    if (scheme.empty()) return std::nullopt;
    std::string_view authority = origin.substr(scheme.size());
    std::string_view host = authority;
    std::string_view port;
    if (authority.substr(0, 1) == "[") {  // an IPv6 literal
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view inside = host.substr(1, host.size() - 2);
        if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
                return isDigit(c) || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
            }))
            return std::nullopt;
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return std::nullopt;
        port = rest.empty() ? rest : rest.substr(1);
        if (!rest.empty() && port.empty()) return std::nullopt;
    } else {
        auto colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        if (host.empty() || host.front() == '.' || host.back() == '.' ||
            !std::all_of(host.begin(), host.end(), isHostChar))
            return std::nullopt;
    }
    // An empty port passes here, since a colon with nothing after it was refused above. A path
    // behind a port fails: "443/x" is not all digits.
    if (!std::all_of(port.begin(), port.end(), isDigit)) return std::nullopt;
    return std::string(scheme) + std::string(host);
}

}  // namespace

std::vector<std::string> corsAllowlistPatterns(const std::vector<std::string>& origins) {
    std::vector<std::string> patterns;
    for (const auto& origin : origins) {
        auto base = schemeAndHost(origin);
        if (!base) continue;
        std::string pattern = *base + "/*";
        // Origins that differ only in port give the same pattern, which is kept once.
        if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) patterns.push_back(pattern);
    }
    return patterns;
}

}  // namespace tvr::gtk
