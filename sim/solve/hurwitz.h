// Whether a real polynomial has every root in the open left half-plane: the
// one test behind every stability verdict, and a quick yes for the common
// low-order case.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>

namespace morvane::sim {

// c[0] + c[1] t + ... by Routh-Hurwitz. Leading terms below 1e-9 of the
// largest are taken as absent, and any term below 1e-12 of it as zero (which
// fails the test). A coefficient that is not finite fails it too.
bool HurwitzStable(std::span<const long double> coefficients);
inline bool HurwitzStable(std::initializer_list<long double> coefficients) {
  return HurwitzStable(std::span(coefficients.begin(), coefficients.size()));
}

// A quick yes, in double, for 1 + a t (+ b t^2 when `quadratic`): every
// coefficient positive and none small enough to count as absent or zero.
// False means "ask HurwitzStable", which never says no where this says yes.
inline bool ClearlyHurwitzStable(double a, double b, bool quadratic) {
  if (!(a > 0) || (quadratic && !(b > 0))) return false;
  double largest = std::max({1.0, a, quadratic ? b : 0.0});
  double smallest = std::min({1.0, a, quadratic ? b : 1.0});
  return smallest >= 1e-9 * largest && std::isfinite(largest);
}

}  // namespace morvane::sim
