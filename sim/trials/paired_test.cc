#include "sim/trials/paired_test.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morvane::sim {

double McNemarExactP(std::int64_t a, std::int64_t b) {
  if (a < 0 || b < 0) throw std::invalid_argument("McNemarExactP: negative counts");
  const std::int64_t n = a + b, k = std::max(a, b);
  if (n == 0 || 2 * k == n) return 1;
  // P(X >= k) = sum over i >= k of C(n, i) / 2^n. Past the middle the terms
  // fall, each the one before times (n - i) / (i + 1): the first in logs,
  // the rest as a sum of ratios, stopped once they no longer count.
  const double nd = static_cast<double>(n), kd = static_cast<double>(k);
  const double log_first =
      std::lgamma(nd + 1) - std::lgamma(kd + 1) - std::lgamma(nd - kd + 1) - nd * std::log(2.0);
  double sum = 1, term = 1;
  for (std::int64_t i = k; i < n; ++i) {
    term *= static_cast<double>(n - i) / static_cast<double>(i + 1);
    sum += term;
    if (term < sum * 1e-17) break;
  }
  const double tail = std::exp(log_first + std::log(sum));
  return std::min(1.0, 2 * tail);
}

PairedTest ComparePaired(const std::vector<std::uint8_t>& first,
                         const std::vector<std::uint8_t>& second) {
  if (first.size() != second.size())
    throw std::invalid_argument("ComparePaired: trials of different runs");
  PairedTest test;
  for (std::size_t t = 0; t < first.size(); ++t) {
    const bool a = first[t] != 0, b = second[t] != 0;
    test.only_first += a && !b;
    test.only_second += b && !a;
  }
  test.p_value = McNemarExactP(test.only_first, test.only_second);
  return test;
}

}  // namespace morvane::sim
