// The frequencies a FREQ section asks for.
#pragma once

#include <vector>

#include "sim/read/circuit.h"

namespace morvane::sim {

// The ESTP points, logarithmically spaced with both ends included.
std::vector<double> RangePoints(const Sweep& sweep);
// Range points and extra points together, ascending, without repeats.
std::vector<double> AllPoints(const Sweep& sweep);

}  // namespace morvane::sim
