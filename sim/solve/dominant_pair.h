// The pair of natural frequencies that rules a stage whose op-amp is not
// ideal: a finite gain-bandwidth, input capacitance or output resistance
// adds poles of its own and moves the stage's pair (the Q enhancement of a
// finite GBW), so the stage is no longer of second order, but its pair
// still says what it does around f0.
#pragma once

#include <functional>
#include <optional>

#include "sim/solve/dense_lu.h"

namespace morvane::sim {

struct NaturalPair {
  double f0 = 0;  // Hz: the pair's distance from the origin over 2 pi
  double q = 0;   // its distance over twice its distance left of the axis; negative when right
};

// The pole of `response` (the stage's H(s)) nearest the complex pole of the
// pair with natural frequency f0 and quality factor q > 0.5 (the stage's
// figures with an ideal op-amp), found as the zero of 1 / H(s) by secant
// steps in the complex plane, and its mirror. Nothing when the steps do
// not settle on a complex pole within a factor of two of f0.
std::optional<NaturalPair> DominantPair(
    const std::function<std::optional<Complex>(Complex)>& response, double f0, double q);

}  // namespace morvane::sim
