// How a solved response is read by people: angular frequency from hertz,
// gain in decibels, phase in degrees.
#pragma once

#include <cmath>
#include <numbers>

#include "sim/solve/dense_lu.h"

namespace morvane::sim {

constexpr double kTwoPi = 2 * std::numbers::pi;

inline double Decibels(Complex h) { return 20 * std::log10(std::abs(h)); }
inline double Degrees(double radians) { return radians * 180 / std::numbers::pi; }

}  // namespace morvane::sim
