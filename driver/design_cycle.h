#pragma once

#include "driver/run_state.h"
#include "platform/console.h"

namespace morvane {

// Cleared screen, banner, the four questions, stage design, then the main menu;
// again for every new filter. Returns when the user quits.
void RunDesignCycles(Console& console, RunState& run);

// Everything the program does from start-up on; returns the exit status:
// 0 after Q, 1 at end of input or after a failure it does not handle, 130
// after the interrupt key.
int RunProgram(Console& console);

}  // namespace morvane
