/*
 * Refines a guessed pole: the given f0 and q fix a starting point, secant steps drive 1 / H(s)
 * towards zero from there, and the point reached is turned back into f0 and q if it passes the
 * range checks.
 */
#include "sim/solve/dominant_pair.h"

#include <cmath>
#include <numbers>

namespace morvane::sim {

std::optional<NaturalPair> DominantPair(
    const std::function<std::optional<Complex>(Complex)>& response, double f0, double q) {
  // The negated comparisons also turn away NaN; q above 0.5 keeps the square root below real and
  // positive.
  if (!(q > 0.5) || !(f0 > 0) || !std::isfinite(f0)) return std::nullopt;
  const double w0 = 2 * std::numbers::pi * f0;
  const Complex start = w0 * Complex(-1 / (2 * q), std::sqrt(1 - 1 / (4 * q * q)));
  // 1 / H(s) vanishes at a pole; nothing where the circuit cannot be solved.
  auto inverse = [&](Complex s) -> std::optional<Complex> {
    const std::optional<Complex> h = response(s);
    if (!h || *h == Complex(0)) return std::nullopt;
    return 1.0 / *h;
  };
  // A secant needs two distinct points, so the second sits about 0.1% off in both radius and
  // angle.
  Complex before = start, at = start * Complex(1 + 1e-3, 1e-3);
  std::optional<Complex> g_before = inverse(before), g_at = inverse(at);
  if (!g_before) return std::nullopt;
  bool settled = false;
  for (int step = 0; step < 60 && !settled; ++step) {
    // A solve that fails lies on the pole itself.
    if (!g_at) {
      settled = true;
      break;
    }
    const Complex slope = (*g_at - *g_before) / (at - before);
    if (slope == Complex(0)) break;
    const Complex next = at - *g_at / slope;
    settled = std::abs(next - at) <= 1e-13 * std::abs(at);
    before = at, g_before = g_at;
    at = next;
    if (!settled) g_at = inverse(at);
  }
  if (!settled) return std::nullopt;
  const double size = std::abs(at);
  if (!std::isfinite(size) || size > 2 * w0 || size < w0 / 2) return std::nullopt;
  if (!(std::fabs(at.imag()) > 1e-9 * size)) return std::nullopt;  // a real pole: no pair
  // Undoes the formula for `start`: at q = 1 the real part is -w0 / 2, and w0 / (2 * w0 / 2) gives
  // 1 again.
  return NaturalPair{size / (2 * std::numbers::pi), size / (-2 * at.real())};
}

}  // namespace morvane::sim
