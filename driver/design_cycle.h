#pragma once

#include "platform/console.h"

namespace morvane {

// Everything the program does from start-up on; returns the exit status:
// 0 after Q, 1 at end of input or after a failure it does not handle, 130
// after the interrupt key.
int RunProgram(Console& console);

}  // namespace morvane
