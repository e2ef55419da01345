/*
 * Converts window state to JSON text and back, and works out from it how a window opens.
 * parseWindowPlacement yields a state only when the fields it needs pass their type and range
 * checks; one bad field drops the whole state. placeWindow takes that result as it is, so an empty
 * one gives the default size with no position. windowPlacementText writes the layout the parser
 * expects, so the two must change together.
 */
#include "shell/gtk/window_placement.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tvr::gtk {
namespace {

using Json = nlohmann::json;

constexpr int kFormat = 1;
// Sizes past this are no window a screen shows; they are refused as damage.
constexpr int kLargest = 1 << 15;
// How much of the window's top edge (where a title bar is) must lie on a
// screen for the student to reach it and drag it back.
constexpr int kGrabWidth = 64, kGrabHeight = 16, kTitleHeight = 32;

bool intIn(const Json& value, int low, int high) {
    return value.is_number_integer() && value.get<long long>() >= low && value.get<long long>() <= high;
}

// Each screen is judged by itself; parts on two neighbours are not added up. On a 1920x1080 screen
// at 0,0, an 800 wide window at x = 1856 still shows 64 pixels and passes, while x = 1857 shows 63
// and fails.
bool topEdgeOnScreen(int x, int y, int width, const std::vector<Rect>& monitors) {
    for (const Rect& m : monitors) {
        int left = std::max(x, m.x), right = std::min(x + width, m.x + m.width);
        int top = std::max(y, m.y), bottom = std::min(y + kTitleHeight, m.y + m.height);
        if (right - left >= kGrabWidth && bottom - top >= kGrabHeight) return true;
    }
    return false;
}

}  // namespace

std::optional<WindowPlacementState> parseWindowPlacement(std::string_view text) {
    Json json = Json::parse(text, nullptr, false);
    if (!json.is_object() || json.value("format", 0) != kFormat) return std::nullopt;
    WindowPlacementState state;
    // Indexing a non-const object adds a missing key as null, which intIn refuses, so an absent
    // field needs no check of its own.
    if (!intIn(json["width"], 1, kLargest) || !intIn(json["height"], 1, kLargest)) return std::nullopt;
    state.width = json["width"].get<int>();
    state.height = json["height"].get<int>();
    // A lone x or y refuses the whole text; with neither, the state just has no position.
    if (json.contains("x") || json.contains("y")) {
        if (!intIn(json["x"], -kLargest, kLargest) || !intIn(json["y"], -kLargest, kLargest)) return std::nullopt;
        state.x = json["x"].get<int>();
        state.y = json["y"].get<int>();
    }
    if (!json["maximized"].is_boolean() || !json["monitors"].is_array()) return std::nullopt;
    state.maximized = json["maximized"].get<bool>();
    for (const Json& m : json["monitors"]) {
        if (!m.is_array() || m.size() != 4 || !intIn(m[0], -kLargest, kLargest) || !intIn(m[1], -kLargest, kLargest) ||
            !intIn(m[2], 1, kLargest) || !intIn(m[3], 1, kLargest))
            return std::nullopt;
        state.monitors.push_back({m[0].get<int>(), m[1].get<int>(), m[2].get<int>(), m[3].get<int>()});
    }
    return state;
}

std::string windowPlacementText(const WindowPlacementState& state) {
    Json monitors = Json::array();
    for (const Rect& m : state.monitors) monitors.push_back({m.x, m.y, m.width, m.height});
    Json json = {{"format", kFormat},          {"width", state.width},         {"height", state.height},
                 {"maximized", state.maximized}, {"monitors", std::move(monitors)}};
    if (state.x && state.y) {
        json["x"] = *state.x;
        json["y"] = *state.y;
    }
    return json.dump() + "\n";
}

Placement placeWindow(const std::optional<WindowPlacementState>& saved, const std::vector<Rect>& monitors,
                      int defaultWidth, int defaultHeight, int minWidth, int minHeight) {
    Placement placement{defaultWidth, defaultHeight, std::nullopt, std::nullopt, false};
    if (!saved) return placement;
    int widest = 0, tallest = 0;
    for (const Rect& m : monitors) {
        widest = std::max(widest, m.width);
        tallest = std::max(tallest, m.height);
    }
    // The minimum is applied last and so wins: with a minimum of 800, a saved 3000 becomes 1920
    // when the widest screen is 1920, but 800 when it is 640. With no monitors, largest is 0 and
    // sets no limit.
    auto fit = [](int size, int minimum, int largest) {
        if (largest > 0) size = std::min(size, largest);
        return std::max(size, minimum);
    };
    placement.width = fit(saved->width, minWidth, widest);
    placement.height = fit(saved->height, minHeight, tallest);
    placement.maximized = saved->maximized;
    // The comparison includes order, so the same screens listed differently also drop the
    // position; size and maximised state are kept.
    if (saved->x && saved->y && saved->monitors == monitors &&
        topEdgeOnScreen(*saved->x, *saved->y, placement.width, monitors)) {
        placement.x = saved->x;
        placement.y = saved->y;
    }
    return placement;
}

}  // namespace tvr::gtk
