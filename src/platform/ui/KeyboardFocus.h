#pragma once

#include <QWidget>

namespace plastinka::inline platform::ui {

// The keyboard's way through a window, for a user who has no pointer:
// - Tab and Shift+Tab go to the next and previous widget that takes the
//   keyboard and can be seen: not hidden, not disabled, not covered by a
//   full-window screen (CoveredWidgets), not slid out of the window;
// - Return and Enter press the button that has the keyboard, as Space does;
// - the widget that has the keyboard wears a visible frame once the user
//   works with keys, until the pointer is used again.
//
// The kit installs it once, with its accessibility; nothing else need call
// it.
void installKeyboardFocus();

// Lets `widget` take the keyboard by Tab (not by a click: a click on a
// button must not take the keyboard from a text field).
void takesTabFocus(QWidget* widget);

// A widget that may take the keyboard while it lies outside the window
// (the player panel's slider while the panel is lowered): whoever shows it
// brings it into sight when it gets the keyboard.
void setReachableOutOfSight(QWidget* widget, bool reachable);

// `widget` and what it holds use Tab and Return themselves (a web page moves
// between its own fields): the window's walk leaves their keys alone.
void keepsItsOwnKeys(QWidget* widget);

// Whether Tab may give `widget` the keyboard now.
bool isTabReachable(const QWidget* widget);

// Places the frame again (a list whose current row moved calls it: the
// frame of a focused list is drawn around its current row).
void updateFocusFrame();

// The widget the focus frame is drawn around, for tests; none while no
// frame shows.
QWidget* focusFrameTarget();

}  // namespace plastinka::platform::ui
