/*
 * Samples the gain in decibels at points evenly spaced in ln f, walks down from the low end to the
 * first point that a higher one follows, and takes the largest gain from there on. Both are then
 * refined between their neighbours by LargestBetween, in ln f. Early returns leave found false and
 * the frequencies NaN.
 */
#include "sim/study/stop_band_floor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/solve/response_units.h"
#include "sim/study/extremum.h"

namespace morvane::sim {
namespace {

constexpr double kPointsPerDecade = 40;
constexpr double kSmallestRiseDb = 0.1;
constexpr double kTolerance = 1e-7;  // in ln f

}  // namespace

StopBandFloor FindStopBandFloor(BlockProbe& probe, double from_hz, double to_hz) {
  StopBandFloor floor;
  floor.scan_end_hz = to_hz;
  // From 1 kHz to 100 kHz this gives 2 x 40 + 1 = 81 points, the last at to_hz; three is the
  // fewest that give a minimum two neighbours.
  const int count =
      std::max(3, static_cast<int>(std::ceil(std::log10(to_hz / from_hz) * kPointsPerDecade)) + 1);
  std::vector<double> log_hz, db;
  auto gain_db = [&](double x) { return Decibels(probe.Gain(std::exp(x))); };
  for (int i = 0; i < count; ++i) {
    log_hz.push_back(std::log(from_hz) + std::log(to_hz / from_hz) * i / (count - 1));
    db.push_back(gain_db(log_hz.back()));
  }
  std::size_t low = 0;
  while (low + 1 < db.size() && !(db[low + 1] > db[low])) ++low;
  // The gain rises from the first point, or never rises: either way the refinement would lack a
  // neighbour.
  if (low == 0 || low + 1 >= db.size()) return floor;
  const auto high = static_cast<std::size_t>(
      std::max_element(db.begin() + static_cast<std::ptrdiff_t>(low), db.end()) - db.begin());
  if (db[high] - db[low] < kSmallestRiseDb) return floor;
  floor.found = true;
  // Refined between the neighbours; a refinement no better than the scan's
  // point leaves the point.
  auto below = [&](std::size_t i) { return Sample{log_hz[i], -db[i]}; };
  // LargestBetween seeks a maximum, so the minimum is found on the negated gain.
  const double x = LargestBetween([&](double at) { return -gain_db(at); }, below(low - 1),
                                  below(low), below(low + 1), kTolerance);
  const double at_x = gain_db(x);
  const bool lower = at_x < db[low];
  floor.floor_hz = std::exp(lower ? x : log_hz[low]);
  floor.floor_db = lower ? at_x : db[low];
  floor.rise_hz = std::exp(log_hz[high]);
  floor.rise_db = db[high];
  // A largest gain at the scan's last point has no right-hand neighbour and stays unrefined.
  if (high + 1 < db.size()) {
    auto higher = [&](std::size_t i) { return Sample{log_hz[i], db[i]}; };
    const double rise_x =
        LargestBetween(gain_db, higher(high - 1), higher(high), higher(high + 1), kTolerance);
    const double at_rise = gain_db(rise_x);
    if (at_rise > db[high]) floor.rise_hz = std::exp(rise_x), floor.rise_db = at_rise;
  }
  return floor;
}

}  // namespace morvane::sim
