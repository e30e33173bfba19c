#pragma once

#include "app/CommandLine.h"

namespace app {

// The desktop program: chooses the real platform services, opens the window (or runs headless
// with a fixed 1/60 s step), launches the game, runs its frames and any script, and shuts down
// cleanly. The exit status: 0, 1 when a script step failed, 2 when the program cannot start.
int runProgram(const Options& options);

} // namespace app
