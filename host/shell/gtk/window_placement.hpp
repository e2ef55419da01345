#pragma once
// Where the window reopens: its last size, position and maximised state,
// kept as JSON text, and the rule that turns them into a placement on the
// screens there are now. No toolkit here, so the rule is tested on its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvr::gtk {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct WindowPlacementState {
    int width = 0, height = 0;          // inner size before any maximising
    std::optional<int> x, y;            // frame position, when the display tells it
    bool maximized = false;
    std::vector<Rect> monitors;         // the screen arrangement it was saved on
};

struct Placement {
    int width = 0, height = 0;
    std::optional<int> x, y;            // none: centred
    bool maximized = false;
};

// None for anything that is not a state this version wrote.
std::optional<WindowPlacementState> parseWindowPlacement(std::string_view text);
std::string windowPlacementText(const WindowPlacementState& state);

// The saved size, never below the minimum (and never above the largest
// screen while still above the minimum); the saved position only on the same
// screen arrangement and with the window's top edge on a screen, else
// centred. Without a saved state, the default size, centred.
Placement placeWindow(const std::optional<WindowPlacementState>& saved, const std::vector<Rect>& monitors,
                      int defaultWidth, int defaultHeight, int minWidth, int minHeight);

}  // namespace tvr::gtk
