// When an idle window's caret rests: the middle of a shown half of its blink.
#include <gtest/gtest.h>

#include "shell/gtk/caret_rest.hpp"

namespace tvr::gtk {
namespace {

TEST(CaretRest, RestsMidwayThroughAShownHalfNoEarlierThanTheTimeout) {
    struct Case {
        std::int64_t timeoutMs, blinkTimeMs, expected;
    };
    for (auto [timeout, blinkTime, expected] : {
             Case{10000, 1200, 11100},  // GTK's defaults: shown from 10800 to 11400
             Case{9900, 1200, 9900},    // the middle of 9600 to 10200 falls on the timeout
             Case{2000, 1000, 2250},
             Case{0, 1200, 300},        // no timeout: the first shown half
             Case{10000, 100, 10025},   // the shortest cycle GTK allows
             Case{std::int64_t{G_MAXINT} * 1000, 1200, 2147483647500},  // "never": no overflow
         }) {
        std::int64_t delay = caretRestDelay(timeout, blinkTime);
        EXPECT_EQ(delay, expected) << timeout << " " << blinkTime;
        // Whatever the inputs: past the timeout, a quarter into a cycle.
        EXPECT_GE(delay, timeout);
        EXPECT_EQ(delay % blinkTime, blinkTime / 4);
    }
}

}  // namespace
}  // namespace tvr::gtk
