#pragma once

#include <functional>

#include "platform/console.h"

namespace morvane {

// Everything the program does from start-up on; returns the exit status:
// 0 after Q, 1 at end of input or after a failure it does not handle, 130
// after the interrupt key.
int RunProgram(Console& console);

// Runs `program` and turns every way out of it into the exit status and what
// the user sees: its own status when it returns; 1 at end of input; 130 after
// the interrupt key; 1 after a failure the program does not handle (FatalError,
// a broken precondition among them, or memory running out), reported as
// "<message> in <where>" and "Hit any key to return to system".
int RunReportingFailures(Console& console, const std::function<int()>& program);

}  // namespace morvane
