// The frequencies a FREQ section asks for, and the command line's say in them.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"

namespace morvane::sim {

// An ESTP range has from 2 to 100000 points.
constexpr int kFewestSweepPoints = 2;
constexpr int kMostSweepPoints = 100000;

// Frequencies a file or the command line may name: wide enough for every
// design morvane writes (its Fc is a float), narrow enough that 2 pi f and
// its square stay finite numbers. How far a frequency may lie from the
// circuit's own is the study's check.
constexpr double kLowestHz = 1e-100;
constexpr double kHighestHz = 1e100;
bool InSolvableRange(double hz);
std::string SolvableRangeText();  // "the range morvane-sim solves, 1e-100 Hz to 1e+100 Hz"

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
