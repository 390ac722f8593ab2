/*
 * Maps a tap on the sound panel to one of five controls, and a vertical swipe to raising or
 * lowering the panel.
 */
#include "player/PanelGestures.h"

namespace plastinka::inline player::panel {

std::optional<Control> controlAt(double x, double y) {
    if (!(y < kTapLimitY)) return std::nullopt;
    // Strict bounds on both sides: a tap exactly between two buttons is
    // nobody's.
    if (0 < x && x < 64) return Control::Mode;
    // Each control owns an open band 64 wide, so x = 64 falls in no band and yields no control.
    if (64 < x && x < 128) return Control::Backward;
    if (128 < x && x < 192) return Control::Play;
    if (192 < x && x < 256) return Control::Forward;
    if (256 < x && x < 320) return Control::Download;
    return std::nullopt;
}

Move swipeMove(double beginY, double endY, int centreY) {
    // A swipe that begins beyond kSwipeStartLimit is measured from its own end, giving d = 0 and
    // so Move::None.
    if (beginY > kSwipeStartLimit) beginY = endY;
    double d = endY - beginY;
    if (d > kSwipeThreshold && centreY == kRaisedCentreY) return Move::Lower;
    if (d < -kSwipeThreshold && centreY > kRaisedCentreY) return Move::Raise;
    return Move::None;
}

}  // namespace plastinka::player::panel
