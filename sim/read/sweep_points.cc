/*
 * Lays the command line's frequency range over the file's and turns the result into the list of
 * frequencies to solve. ApplySweepRequest changes the Sweep in place, so it has to run before
 * RangePoints or AllPoints reads it. AllPoints builds on RangePoints and merges in the extra
 * frequencies.
 */
#include "sim/read/sweep_points.h"

#include <algorithm>
#include <cmath>

#include "sim/read/errors.h"
#include "sim/read/text_util.h"

namespace morvane::sim {

bool InSolvableRange(double hz) { return hz >= kLowestHz && hz <= kHighestHz; }

std::string SolvableRangeText() {
  return "the range morvane-sim solves, " + ShortText(kLowestHz) + " Hz to " +
         ShortText(kHighestHz) + " Hz";
}

void ApplySweepRequest(const SweepRequest& request, Sweep& sweep) {
  if (!request.any()) return;
  const bool file_range = sweep.has_range;
  if (!file_range && (request.from <= 0 || request.to <= 0))
    throw OptionsError("the file has no ESTP range to change: give both --from and --to");
  if (request.from > 0) sweep.start = request.from;
  if (request.to > 0) sweep.stop = request.to;
  if (request.points > 0) sweep.points = request.points;
  if (!file_range && request.points <= 0) sweep.points = 100;
  sweep.has_range = true;
  // Tested after the merge because one end may come from the file: an ESTP range of 10 to 1000 Hz
  // with --from 2000 fails here.
  if (sweep.stop <= sweep.start) {
    const std::string start =
        ShortText(sweep.start) + " Hz" + (request.from > 0 ? " (--from)" : " (the file's ESTP)");
    const std::string stop =
        ShortText(sweep.stop) + " Hz" + (request.to > 0 ? " (--to)" : " (the file's ESTP)");
    throw OptionsError("the sweep's stop, " + stop + ", must lie above its start, " + start);
  }
}

std::vector<double> RangePoints(const Sweep& sweep) {
  std::vector<double> points;
  if (!sweep.has_range) return points;
  const double ratio = std::log(sweep.stop / sweep.start);
  // Needs at least two points: dividing by points - 1 puts the last one at stop, so 1 to 100 Hz in
  // 3 points gives 1, 10, 100.
  for (int i = 0; i < sweep.points; ++i)
    points.push_back(sweep.start * std::exp(ratio * i / (sweep.points - 1)));
  points.back() = sweep.stop;  // exactly, whatever exp() rounds to
  return points;
}

std::vector<double> AllPoints(const Sweep& sweep) {
  std::vector<double> points = RangePoints(sweep);
  points.insert(points.end(), sweep.extra.begin(), sweep.extra.end());
  std::sort(points.begin(), points.end());
  // unique() drops only neighbours that are exactly equal, hence the sort before it.
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace morvane::sim
