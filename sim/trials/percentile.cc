/*
 * Picks one rank by partial selection in the caller's own vector, with no copy and no full sort.
 */
#include "sim/trials/percentile.h"

#include <algorithm>
#include <cmath>

namespace morvane::sim {

double Percentile(std::vector<float>& values, double percent) {
  // NaN would break the ordering nth_element relies on, so it is moved behind `known` first.
  auto known = std::partition(values.begin(), values.end(), [](float v) { return !std::isnan(v); });
  const long long n = known - values.begin();
  if (n == 0) return NAN;
  long long rank = static_cast<long long>(std::ceil(percent / 100 * static_cast<double>(n)));
  // Of 128 values, 1 % gives ceil(1.28) = 2, the second smallest; 0 % is lifted to rank 1.
  rank = std::clamp(rank, 1LL, n);
  std::nth_element(values.begin(), values.begin() + (rank - 1), known);
  return values[static_cast<std::size_t>(rank - 1)];
}

int CountKnown(const std::vector<float>& values) {
  return static_cast<int>(
      std::count_if(values.begin(), values.end(), [](float v) { return !std::isnan(v); }));
}

}  // namespace morvane::sim
