#include "sim/read/sweep_points.h"

#include <algorithm>
#include <cmath>

namespace morvane::sim {

std::vector<double> RangePoints(const Sweep& sweep) {
  std::vector<double> points;
  if (!sweep.has_range) return points;
  const double ratio = std::log(sweep.stop / sweep.start);
  for (int i = 0; i < sweep.points; ++i)
    points.push_back(sweep.start * std::exp(ratio * i / (sweep.points - 1)));
  points.back() = sweep.stop;  // exactly, whatever exp() rounds to
  return points;
}

std::vector<double> AllPoints(const Sweep& sweep) {
  std::vector<double> points = RangePoints(sweep);
  points.insert(points.end(), sweep.extra.begin(), sweep.extra.end());
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace morvane::sim
