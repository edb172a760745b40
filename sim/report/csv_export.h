// The sweep as comma-separated values.
#pragma once

#include <string>

#include "sim/study/analysis.h"

namespace morvane::sim {

// One header row, then one row per frequency: frequency in Hz, gain in dB
// and phase in degrees of each block and of the ideal curve, and the group
// delay of the exact block in seconds. An unstable block's cells are empty.
std::string SweepCsv(const Analysis& analysis);

}  // namespace morvane::sim
