#pragma once

#include <QColor>

namespace plastinka::inline platform::ui {

// The player's blue: behind every list and section screen, and the fill of
// a pressed rounded button (whose title then turns white).
inline QColor playerBlue() { return QColor(0x3B, 0x5E, 0x7C); }

}  // namespace plastinka::platform::ui
