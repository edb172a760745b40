/*
 * Factor overwrites its copy of the matrix with L and U in one array and records the row scales
 * and swaps; Solve replays both on a right-hand side, then substitutes forward and back. Solve
 * checks nothing, so a Factor that returned true must come first. It changes only `b`, so one
 * factorisation serves many calls.
 */
#include "sim/solve/real_lu.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane::sim {

bool RealLu::Factor(int n, std::vector<double> a) {
  n_ = n;
  lu_ = std::move(a);
  scale_.assign(static_cast<std::size_t>(n), 1);
  pivot_.assign(static_cast<std::size_t>(n), 0);
  auto at = [&](int row, int column) -> double& {
    return lu_[static_cast<std::size_t>(row * n + column)];
  };
  // Rows scaled to a largest entry of one, so that a row written in farads
  // per second competes fairly with one written in siemens.
  for (int row = 0; row < n; ++row) {
    double largest = 0;
    for (int column = 0; column < n; ++column)
      largest = std::max(largest, std::fabs(at(row, column)));
    if (!(largest > 0)) return false;
    // Kept because Solve must scale `b` by the same factors as the rows.
    scale_[static_cast<std::size_t>(row)] = 1 / largest;
    for (int column = 0; column < n; ++column) at(row, column) /= largest;
  }
  for (int k = 0; k < n; ++k) {
    int best = k;
    for (int row = k + 1; row < n; ++row)
      if (std::fabs(at(row, k)) > std::fabs(at(best, k))) best = row;
    pivot_[static_cast<std::size_t>(k)] = best;
    // Rows start with a largest entry of one, so an absolute limit works: about 8.9e-16 for n = 4.
    // Returning here leaves the factors incomplete.
    if (!(std::fabs(at(best, k)) > n * std::numeric_limits<double>::epsilon())) return false;
    if (best != k)
      for (int column = 0; column < n; ++column) std::swap(at(k, column), at(best, column));
    for (int row = k + 1; row < n; ++row) {
      const double factor = at(row, k) / at(k, k);
      // The multiplier takes the place of the entry it eliminates; L's diagonal of ones is
      // implied, not stored.
      at(row, k) = factor;
      for (int column = k + 1; column < n; ++column) at(row, column) -= factor * at(k, column);
    }
  }
  return true;
}

void RealLu::Solve(double* b) const {
  const int n = n_;
  auto at = [&](int row, int column) { return lu_[static_cast<std::size_t>(row * n + column)]; };
  for (int row = 0; row < n; ++row) b[row] *= scale_[static_cast<std::size_t>(row)];
  // The factoring swapped whole rows, multipliers too: every swap first.
  for (int k = 0; k < n; ++k) std::swap(b[k], b[pivot_[static_cast<std::size_t>(k)]]);
  for (int k = 0; k < n; ++k)
    for (int row = k + 1; row < n; ++row) b[row] -= at(row, k) * b[k];
  // Runs upwards because each unknown needs those after it already solved.
  for (int row = n - 1; row >= 0; --row) {
    double sum = b[row];
    for (int column = row + 1; column < n; ++column) sum -= at(row, column) * b[column];
    b[row] = sum / at(row, row);
  }
}

}  // namespace morvane::sim
