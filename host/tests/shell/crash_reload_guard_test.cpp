// How often a crashed page is loaded again, and the page shown past that.
#include <gtest/gtest.h>

#include "shell/crash_reload_guard.hpp"
#include "shell/stopped_page.hpp"

namespace tvr {
namespace {

using namespace std::chrono_literals;

TEST(CrashReloadGuard, AllowsThreeReloadsInAnySixtySecondsUntilReset) {
    CrashReloadGuard guard;
    const auto t0 = CrashReloadGuard::Clock::time_point{} + 1000s;
    EXPECT_TRUE(guard.allowReload(t0));
    EXPECT_TRUE(guard.allowReload(t0 + 10s));
    EXPECT_TRUE(guard.allowReload(t0 + 20s));
    EXPECT_FALSE(guard.allowReload(t0 + 59s));  // the fourth within a minute
    EXPECT_FALSE(guard.allowReload(t0 + 59s));  // refusals use up nothing, and free nothing
    EXPECT_TRUE(guard.allowReload(t0 + 60s));   // the first has left the window
    EXPECT_FALSE(guard.allowReload(t0 + 61s));
    guard.reset();
    for (int i = 0; i < CrashReloadGuard::kMaxReloads; ++i) EXPECT_TRUE(guard.allowReload(t0 + 62s)) << i;
    EXPECT_FALSE(guard.allowReload(t0 + 62s));
}

TEST(StoppedPage, SaysWhyAndOffersAReloadWithNothingInterpreted) {
    std::string html = stoppedPageHtml("Tavrel", "its page's <b>web</b> process crashed", "app://localhost/index.html");
    EXPECT_NE(html.find("<p id=\"stopped\">Tavrel stopped working: its page&#39;s &lt;b&gt;web&lt;/b&gt; process crashed</p>"),
              std::string::npos) << html;
    EXPECT_NE(html.find("action=\"app://localhost/index.html\""), std::string::npos);
    EXPECT_NE(html.find(">Reload</button>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace tvr
