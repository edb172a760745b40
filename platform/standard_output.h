#pragma once

namespace morvane {

// The last step of the program: flushes and closes standard output and checks
// that every write to it went through, so that a full disk or a closed pipe is
// not passed over in silence. On a failure it says so on standard error and
// gives 1 (or `status` when that already tells of a failure); otherwise
// `status`. A standard output that was closed from the start and never
// written to is no failure.
int FinishStandardOutput(int status);

}  // namespace morvane
