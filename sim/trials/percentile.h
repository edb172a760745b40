// Percentiles of a Monte Carlo run's figures, taken from the trials
// themselves: the nearest rank, so each is a value some trial had.
#pragma once

#include <vector>

namespace morvane::sim {

// The smallest value with at least `percent` % of the values at or below it;
// NaN values are left out, and NaN when none is left. `values` is reordered.
double Percentile(std::vector<float>& values, double percent);

// The count of values that are not NaN.
int CountKnown(const std::vector<float>& values);

}  // namespace morvane::sim
