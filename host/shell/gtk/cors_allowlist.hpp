#pragma once
// The web view's CORS allow-list for the back end's origins
// (AppConfig::backendOrigins): a request to a listed address is sent without
// preflight and its answer is readable by the page, whatever its headers.

#include <string>
#include <vector>

namespace tvr::gtk {

// One pattern per exact http or https origin: "https://host/*", every path of
// that host and no other host (no wildcard, no subdomain). WebKit compares a
// pattern's host with the address's host alone, so a pattern with a port
// never matches and none can be expressed: "http://127.0.0.1:9500" becomes
// "http://127.0.0.1/*", every port of that host. Only a local build lists a
// loopback origin, and its policy lets the page connect to that one port
// alone. Anything but a plain origin (a path, a wildcard, user info, another
// scheme) yields no pattern.
std::vector<std::string> corsAllowlistPatterns(const std::vector<std::string>& origins);

}  // namespace tvr::gtk
