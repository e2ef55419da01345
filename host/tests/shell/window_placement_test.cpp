// Where the window reopens, from the saved state and the screens there are now.
#include <gtest/gtest.h>

#include "shell/gtk/window_placement.hpp"

namespace tvr::gtk {
namespace {

// Rectangles are written as x, y, width, height.
const std::vector<Rect> kOneScreen = {{0, 0, 1920, 1080}};
// The second screen starts at x 1920, where the first one ends, so a window at x 2000 lies on the
// second screen alone.
const std::vector<Rect> kTwoScreens = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};

// Takes the position before the size, while the state itself starts with width and height; the
// return statement swaps them.
WindowPlacementState saved(int x, int y, int width, int height, std::vector<Rect> monitors, bool maximized = false) {
    return {width, height, x, y, maximized, std::move(monitors)};
}

// The state uses a negative x, two screens and the maximized flag, so a sign, a list entry or a
// flag lost in the text would show up here.
TEST(WindowPlacement, TextRoundTripsAndDamageIsRefused) {
    WindowPlacementState state = saved(-20, 35, 1200, 700, kTwoScreens, true);
    auto back = parseWindowPlacement(windowPlacementText(state));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 1200);
    EXPECT_EQ(back->x, -20);
    EXPECT_EQ(back->y, 35);
    EXPECT_TRUE(back->maximized);
    EXPECT_EQ(back->monitors, kTwoScreens);

    // A state without a position must come back without one; reading it as 0, 0 would later pin
    // the window to the corner.
    WindowPlacementState noPosition{1000, 600, std::nullopt, std::nullopt, false, kOneScreen};
    auto unplaced = parseWindowPlacement(windowPlacementText(noPosition));
    ASSERT_TRUE(unplaced);
    EXPECT_FALSE(unplaced->x);

    // After the texts that are no object at all, each one breaks a single rule: another format
    // number, a negative width, a height given as a string, a width too large for a 32-bit int, x
    // without y, a screen of zero width, and a number where a boolean belongs.
    for (const char* bad : {"", "{", "null", "[]", "{\"format\":2,\"width\":800,\"height\":600,\"maximized\":false,\"monitors\":[]}",
                            "{\"format\":1,\"width\":-5,\"height\":600,\"maximized\":false,\"monitors\":[]}",
                            "{\"format\":1,\"width\":800,\"height\":\"600\",\"maximized\":false,\"monitors\":[]}",
                            "{\"format\":1,\"width\":99999999999,\"height\":600,\"maximized\":false,\"monitors\":[]}",
                            "{\"format\":1,\"width\":800,\"height\":600,\"x\":10,\"maximized\":false,\"monitors\":[]}",
                            "{\"format\":1,\"width\":800,\"height\":600,\"maximized\":false,\"monitors\":[[0,0,0,1080]]}",
                            "{\"format\":1,\"width\":800,\"height\":600,\"maximized\":1,\"monitors\":[]}"})
        EXPECT_FALSE(parseWindowPlacement(bad)) << bad;
}

TEST(WindowPlacement, FollowsTheRules) {
    struct Case {
        const char* what;
        std::optional<WindowPlacementState> saved;
        std::vector<Rect> now;
        // An empty x and y here stand for the outcome the labels call centred: placeWindow returns
        // a size but no position.
        Placement expected;
    };
    // The position decides between keeping and centring. At x -1100 a window 1200 wide still shows
    // its last 100 pixels, so it stays, while y -40 puts the title bar above the screen and loses
    // the position. Sizes are clamped both ways: 300 by 200 grows to 1000 by 600, and 4000 by 3000
    // shrinks to 1920 by 1080.
    const Case cases[] = {
        {"nothing saved: default size, centred", std::nullopt, kOneScreen, {1440, 900, {}, {}, false}},
        {"same screens: as it was", saved(100, 50, 1200, 700, kOneScreen), kOneScreen, {1200, 700, 100, 50, false}},
        {"on the second screen", saved(2000, 100, 1500, 900, kTwoScreens), kTwoScreens, {1500, 900, 2000, 100, false}},
        {"second screen gone: centred", saved(2000, 100, 1500, 900, kTwoScreens), kOneScreen, {1500, 900, {}, {}, false}},
        {"off every screen: centred", saved(5000, 5000, 1200, 700, kOneScreen), kOneScreen, {1200, 700, {}, {}, false}},
        {"title bar above the screen: centred", saved(100, -40, 1200, 700, kOneScreen), kOneScreen,
         {1200, 700, {}, {}, false}},
        {"partly off to the left, title bar reachable", saved(-1100, 10, 1200, 700, kOneScreen), kOneScreen,
         {1200, 700, -1100, 10, false}},
        {"below the minimum: the minimum", saved(10, 10, 300, 200, kOneScreen), kOneScreen,
         {1000, 600, 10, 10, false}},
        {"larger than any screen: the screen", saved(0, 0, 4000, 3000, kOneScreen), kOneScreen,
         {1920, 1080, 0, 0, false}},
        {"maximised", saved(10, 10, 1200, 700, kOneScreen, true), kOneScreen, {1200, 700, 10, 10, true}},
        {"no position known (Wayland)", WindowPlacementState{1100, 650, {}, {}, false, kOneScreen}, kOneScreen,
         {1100, 650, {}, {}, false}},
    };
    for (const Case& c : cases) {
        // 1440 by 900 is the default size, used when nothing was saved; 1000 by 600 is the
        // minimum.
        Placement got = placeWindow(c.saved, c.now, 1440, 900, 1000, 600);
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        EXPECT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_EQ(got.y, c.expected.y) << c.what;
        EXPECT_EQ(got.maximized, c.expected.maximized) << c.what;
    }
}

}  // namespace
}  // namespace tvr::gtk
