#pragma once

#include <optional>

namespace plastinka::inline player {

// Where a tap on the player panel lands and what a vertical drag on it does,
// in panel points. Kept apart from the widget so the bounds can be checked
// as plain numbers.
namespace panel {

// The panel's centre when lowered (only the buttons show) and raised (the
// slider and the times show too), in points of the window's content.
inline constexpr int kLoweredCentreY = 456;
inline constexpr int kRaisedCentreY = 406;
// The lists give up this much height while the panel is raised.
inline constexpr int kListShift = 50;
// A drag moves the panel only when longer than this.
inline constexpr double kSwipeThreshold = 18.0;
// A drag that starts further below the panel's top than this (on the
// slider, say) never moves the panel.
inline constexpr double kSwipeStartLimit = 60.0;
// Taps act only above this line (the buttons' row).
inline constexpr double kTapLimitY = 75.0;

enum class Control { Mode, Backward, Play, Forward, Download };

// The control under a tap at (x, y): none at or below the buttons' row or on
// a boundary (x exactly 64, 128, 192 or 256) or outside the panel.
std::optional<Control> controlAt(double x, double y);

enum class Move { None, Lower, Raise };

// What a drag from beginY to endY (panel points) does to a panel whose
// centre is at centreY.
Move swipeMove(double beginY, double endY, int centreY);

}  // namespace panel
}  // namespace plastinka::player
