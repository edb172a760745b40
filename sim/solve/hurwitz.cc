#include "sim/solve/hurwitz.h"

#include <vector>

namespace morvane::sim {

bool HurwitzStable(std::span<const long double> c) {
  long double largest = 0;
  for (long double v : c) {
    if (!std::isfinite(v)) return false;
    largest = std::max(largest, std::fabs(v));
  }
  if (largest == 0) return false;
  std::size_t size = c.size();
  while (size > 1 && std::fabs(c[size - 1]) < 1e-9L * largest) --size;
  const std::size_t n = size - 1;
  if (n == 0) return true;
  // Every coefficient of one sign is necessary, and enough up to degree 2.
  const bool negative = c[n] < 0;
  for (std::size_t i = 0; i <= n; ++i)
    if (c[i] == 0 || (c[i] < 0) != negative || std::fabs(c[i]) < 1e-12L * largest) return false;
  if (n <= 2) return true;
  // Routh array from the highest power down; the first column must keep its sign.
  std::vector<long double> upper, lower;
  for (std::size_t i = 0; i <= n; ++i)
    ((i % 2 == 0) ? upper : lower).push_back(c[n - i] * (negative ? -1 : 1));
  for (std::size_t row = 1; row <= n; ++row) {
    if (lower.empty() || lower.front() <= 1e-15L * largest) return false;
    std::vector<long double> next;
    for (std::size_t j = 0; j + 1 < upper.size(); ++j) {
      long double b = j + 1 < lower.size() ? lower[j + 1] : 0;
      next.push_back((lower.front() * upper[j + 1] - upper.front() * b) / lower.front());
    }
    upper = std::move(lower);
    lower = std::move(next);
  }
  return true;
}

}  // namespace morvane::sim
