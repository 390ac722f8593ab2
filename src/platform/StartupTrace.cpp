#include "platform/StartupTrace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace plastinka::inline platform::startup {

namespace {

bool tracing = false;
double beganMs = 0;

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

void begin() {
    tracing = std::getenv("PLASTINKA_STARTUP_TRACE") != nullptr;
    beganMs = monotonicMs();
    mark("main entered");
}

void mark(const char* stage) {
    if (!tracing) return;
    // Written straight to stderr, not through the log: the log's first use
    // has a cost of its own that would blur the stage after it.
    const double now = monotonicMs();
    std::fprintf(stderr, "startup: %s %.1f at %.3f\n", stage, now - beganMs, now);
}

}  // namespace plastinka::platform::startup
