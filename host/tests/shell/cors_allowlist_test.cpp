// The web view's CORS allow-list made from the back end's origins.
#include <gtest/gtest.h>

#include "shell/gtk/cors_allowlist.hpp"

namespace tvr::gtk {
namespace {

TEST(CorsAllowlist, ExactOriginsBecomeHostPatternsWithoutPort) {
    EXPECT_EQ(corsAllowlistPatterns({"https://firestore.googleapis.com", "https://us-central1-demo.cloudfunctions.net",
                                     "http://127.0.0.1:9500", "http://[::1]:9500", "https://127.0.0.1:443"}),
              (std::vector<std::string>{"https://firestore.googleapis.com/*",
                                        "https://us-central1-demo.cloudfunctions.net/*", "http://127.0.0.1/*",
                                        "http://[::1]/*", "https://127.0.0.1/*"}));
    // Two ports of one host make one pattern.
    EXPECT_EQ(corsAllowlistPatterns({"http://127.0.0.1:9500", "http://127.0.0.1:9501"}),
              std::vector<std::string>{"http://127.0.0.1/*"});
}

TEST(CorsAllowlist, AnythingButAPlainOriginIsLeftOut) {
    for (const char* origin : {"https://*.googleapis.com", "https://*", "*", "https://firestore.googleapis.com/",
                               "https://firestore.googleapis.com/v1/*", "https://user@firestore.googleapis.com",
                               "https://firestore.googleapis.com:", "https://firestore.googleapis.com:44x",
                               "https://Firestore.googleapis.com", "https://.googleapis.com", "https://",
                               "wss://firestore.googleapis.com", "app://localhost", "file:///", "",
                               "https://firestore.googleapis.com?x", "https://firestore.googleapis.com#x",
                               "http://[::1", "http://[::1]x", "http://[]:9500"})
        EXPECT_TRUE(corsAllowlistPatterns({origin}).empty()) << origin;
}

}  // namespace
}  // namespace tvr::gtk
