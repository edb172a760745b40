// The peak of a smooth curve between sweep points, by Brent's method:
// golden sections where parabolas through the last three points do not
// help, parabolas where they do, so a smooth peak takes a handful of solves.
#pragma once

#include <functional>

namespace morvane::sim {

// A point of the curve already known, from the sweep.
struct Sample {
  double x = 0, value = 0;
};

// The x in [low.x, high.x] where f is largest, to `tolerance` in x, from
// three samples with `inside` at least as high as both ends: its first step
// is the top of the parabola through them.
double LargestBetween(const std::function<double(double)>& f, Sample low, Sample inside,
                      Sample high, double tolerance);

}  // namespace morvane::sim
