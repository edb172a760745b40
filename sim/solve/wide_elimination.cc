/*
 * Reduces the augmented rows to triangular form in place, then solves for the unknowns from the
 * last one back.
 */
#include "sim/solve/wide_elimination.h"

#include <algorithm>
#include <cmath>

namespace morvane::sim {

bool SolveByElimination(int n, long double* rows, long double* x) {
  const int width = n + 1;
  auto at = [&](int row, int column) -> long double& { return rows[row * width + column]; };
  for (int k = 0; k < n; ++k) {
    // The largest entry as pivot keeps every factor f at most 1 in size, which limits rounding
    // growth.
    int best = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(at(i, k)) > std::fabs(at(best, k))) best = i;
    if (best != k) std::swap_ranges(&at(k, 0), &at(k, 0) + width, &at(best, 0));
    if (at(k, k) == 0) return false;
    for (int i = k + 1; i < n; ++i) {
      long double f = at(i, k) / at(k, k);
      for (int j = k; j <= n; ++j) at(i, j) -= f * at(k, j);
    }
  }
  // Every pivot was found nonzero above, so these divisions are defined.
  for (int i = n - 1; i >= 0; --i) {
    long double sum = at(i, n);
    for (int j = i + 1; j < n; ++j) sum -= at(i, j) * x[j];
    x[i] = sum / at(i, i);
  }
  return true;
}

}  // namespace morvane::sim
