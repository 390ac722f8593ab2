#pragma once

// A time line of the program's start, for finding where the time before the
// first frame goes. With PLASTINKA_STARTUP_TRACE set in the environment each
// stage writes one line to standard error:
//   startup: <stage> <ms since main> at <CLOCK_MONOTONIC ms>
// The monotonic time lets a tool that started the process (and read the same
// clock) place each stage from the spawn, dynamic loading included. Without
// the variable a stage costs one test of a flag.
namespace plastinka::inline platform::startup {

// Notes the time main() began; stages are reported from it.
void begin();

// Reports a stage, when tracing is on.
void mark(const char* stage);

}  // namespace plastinka::platform::startup
