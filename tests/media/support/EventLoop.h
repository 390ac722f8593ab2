#pragma once

#include <functional>

namespace plastinka::testing {

// Makes the process's QCoreApplication when there is none yet (tests that
// need widgets make a QApplication first).
void ensureApplication();

// Runs Qt's event loop until `done` holds or `seconds` of wall time pass;
// returns whether `done` held.
bool waitUntil(const std::function<bool()>& done, double seconds = 20.0);

// Runs Qt's event loop for `seconds`.
void spin(double seconds);

bool onMainThread();

}  // namespace plastinka::testing
