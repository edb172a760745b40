// The natural frequency, quality factor and gain of a second-order stage,
// read off its solved transfer function.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "sim/solve/dense_lu.h"

namespace morvane::sim {

enum class StageType { kLowPass, kHighPass, kBandPass };

// H(s) = (b0 + b1 p + b2 p^2) / (1 + a1 p + a2 p^2), p = s / w0 once fitted.
struct SecondOrder {
  bool fitted = false;
  std::string note;  // why not, when not fitted
  StageType type = StageType::kLowPass;
  double f0 = 0;    // Hz; NaN when the denominator has no natural frequency
  double q = 0;     // negative when the damping is
  double gain = 0;  // pass-band gain (DC, high-frequency, or at f0)
  bool stable = false;
};

// Fits the coefficients by least squares to the response at eight points of
// the imaginary axis around w_guess (rad/s), refits around the fitted f0, and
// checks the fit at two further points. `response` returns nothing where the
// circuit cannot be solved.
SecondOrder FitSecondOrder(const std::function<std::optional<Complex>(Complex)>& response,
                           double w_guess);

// Where a least-squares pass at w samples the response: s = j x w for each
// x of these, in this order.
inline constexpr std::array<double, 8> kFitPoints = {0.3, 0.5, 0.7, 0.9, 1.15, 1.5, 2.2, 3.3};

// One least-squares pass at w (rad/s), without refits or the check of the
// order: for a small change to a stage already fitted at its own f0.
SecondOrder FitSecondOrderAt(const std::function<std::optional<Complex>(Complex)>& response,
                             double w);

// d ln f0, d ln Q and d ln gain with respect to ln x of one parameter x,
// for a stage of exactly second order of the given type, fitted at w
// (rad/s). `response` gives H(s) and x dH/dx at s. At the fit points the
// fitted form stays exact as x moves, A(H) dc = dH (1 + a1 p + a2 p^2), so
// the coefficients' derivatives come from the same least squares.
struct FigureSensitivity {
  bool known = false;
  double f0 = 0, q = 0, gain = 0;
};
FigureSensitivity SecondOrderSensitivity(
    const std::function<std::optional<std::pair<Complex, Complex>>(Complex)>& response, double w,
    StageType type);

const char* TypeName(StageType type);  // "low-pass", ...

}  // namespace morvane::sim
