// The peak of a smooth curve between sweep points, by Brent's method:
// golden sections where parabolas through the last three points do not
// help, parabolas where they do, so a smooth peak takes a handful of solves.
#pragma once

#include <functional>

namespace morvane::sim {

// The x in [low, high] where f is largest, to `tolerance` in x, starting
// from `inside`, which must be at least as high as both ends.
double LargestBetween(const std::function<double(double)>& f, double low, double inside,
                      double high, double tolerance);

}  // namespace morvane::sim
