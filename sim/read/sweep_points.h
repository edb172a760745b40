// The frequencies a FREQ section asks for, and the command line's say in them.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"

namespace morvane::sim {

// An ESTP range has from 2 to 100000 points.
constexpr int kFewestSweepPoints = 2;
constexpr int kMostSweepPoints = 100000;

// Frequencies the solver is trusted with. Far above a circuit's own
// frequencies its systems lose all precision (a 50 Hz filter checked at
// 1e12 Hz calls most stable trials unstable), so every frequency a file or
// the command line names must lie in this range.
constexpr double kLowestHz = 1e-6;
constexpr double kHighestHz = 1e9;
bool InSolvableRange(double hz);
std::string SolvableRangeText();  // "the range morvane-sim solves, 1e-06 Hz to 1e+09 Hz"

// --from, --to and --points; 0 leaves the file's value.
struct SweepRequest {
  double from = 0, to = 0;
  int points = 0;
  bool any() const { return from > 0 || to > 0 || points > 0; }
};

// The file's sweep with the request laid over its ESTP range. A range the
// file does not have is made from the request alone, which then needs both
// ends (100 points unless said). Throws OptionsError when the ends
// do not rise.
void ApplySweepRequest(const SweepRequest& request, Sweep& sweep);

// The ESTP points, logarithmically spaced with both ends included.
std::vector<double> RangePoints(const Sweep& sweep);
// Range points and extra points together, ascending, without repeats.
std::vector<double> AllPoints(const Sweep& sweep);

}  // namespace morvane::sim
