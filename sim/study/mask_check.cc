/*
 * Turns a mask requirement and a sweep into one list of gain limits by frequency, then holds a
 * block to it. JudgeMask builds the two bands and the list. NominalMaskCheck takes the block's
 * gain at each limit and keeps the smallest margin of each band, while CountMaskYield hands the
 * same list to the trials, so both judge at the same frequencies.
 */
#include "sim/study/mask_check.h"

#include <algorithm>
#include <cmath>

#include "sim/solve/response_units.h"

namespace morvane::sim {
namespace {

// The edge, the sweep's points from low to high, and a log grid of at least
// kMaskPointsPerDecade points a decade with both ends, merged and ascending.
MaskBand Band(double low, double high, const std::vector<double>& sweep_hz) {
  MaskBand band;
  band.low_hz = low;
  band.high_hz = high;
  band.past_sweep = low < sweep_hz.front() || high > sweep_hz.back();
  std::vector<double>& hz = band.hz;
  // The 1e-9 keeps a rounding error from adding an interval: 100 to 1000 Hz gives 20 intervals and
  // 21 points. Where low equals high the logarithm is 0 and the floor of 1 gives two equal points,
  // which the merge below reduces to one.
  const int intervals = std::max(
      1, static_cast<int>(std::ceil(kMaskPointsPerDecade * std::log10(high / low) - 1e-9)));
  for (int i = 0; i <= intervals; ++i)
    hz.push_back(i == 0           ? low
                 : i == intervals ? high
                                  : low * std::pow(high / low, static_cast<double>(i) / intervals));
  for (double f : sweep_hz)
    if (f > low && f < high) hz.push_back(f);
  std::sort(hz.begin(), hz.end());
  // Points a hair apart are one point.
  hz.erase(std::unique(hz.begin(), hz.end(),
                       [](double a, double b) { return std::fabs(b / a - 1) < 1e-12; }),
           hz.end());
  return band;
}

}  // namespace

JudgedMask JudgeMask(const MaskRequirement& requirement, double gain_db, bool gain_given,
                     const std::vector<double>& sweep_hz) {
  JudgedMask mask;
  mask.requirement = requirement;
  mask.gain_db = gain_db;
  mask.gain_given = gain_given;
  const double sweep_low = sweep_hz.front(), sweep_high = sweep_hz.back();
  if (requirement.low_pass()) {
    // The min keeps low at or below high: with a sweep that starts above fp the band shrinks to fp
    // alone.
    mask.pass = Band(std::min(sweep_low, requirement.fp), requirement.fp, sweep_hz);
    mask.stop = Band(requirement.fs, std::max(sweep_high, 10 * requirement.fs), sweep_hz);
  } else {
    mask.pass = Band(requirement.fp, std::max(sweep_high, requirement.fp), sweep_hz);
    mask.stop = Band(std::min(sweep_low, requirement.fs / 10), requirement.fs, sweep_hz);
  }
  const MaskLimit pass{0, gain_db - requirement.ap, gain_db + requirement.ap, true};
  const MaskLimit stop{0, -INFINITY, gain_db - requirement.as, false};
  auto add = [&](const MaskLimit& kind, double hz) {
    MaskLimit limit = kind;
    limit.hz = hz;
    mask.limits.push_back(limit);
  };
  add(pass, requirement.fp);
  add(stop, requirement.fs);
  // Band stores its ends as given, not through pow, so an exact comparison finds the edge and does
  // not add it twice.
  for (double hz : mask.pass.hz)
    if (hz != requirement.fp) add(pass, hz);
  for (double hz : mask.stop.hz)
    if (hz != requirement.fs) add(stop, hz);
  return mask;
}

BlockMaskResult NominalMaskCheck(BlockProbe& probe, const JudgedMask& mask, bool unstable) {
  BlockMaskResult result;
  if (unstable) return result;
  result.pass_band.db = result.stop_band.db = INFINITY;
  for (const MaskLimit& limit : mask.limits) {
    const double db = Decibels(probe.Gain(limit.hz));
    BandMargin& band = limit.pass_band ? result.pass_band : result.stop_band;
    // About a gain of 0 dB with ap 1 and as 40, a pass-band point at -0.4 dB leaves 0.6 and a
    // stop-band point at -43 dB leaves 3.
    const double margin =
        limit.pass_band ? mask.requirement.ap - std::fabs(db - mask.gain_db) : limit.high_db - db;
    // Ties go to the lower frequency, whatever the order judged in.
    if (margin < band.db || (margin == band.db && limit.hz < band.worst_hz)) {
      band.db = margin;
      band.worst_hz = limit.hz;
    }
  }
  result.pass = result.pass_band.db >= 0 && result.stop_band.db >= 0;
  return result;
}

MaskYield CountMaskYield(const BlockModel& model, const JudgedMask& mask,
                         const MonteCarloOptions& options) {
  return RunMaskYield(model, mask.limits, options, nullptr);
}

}  // namespace morvane::sim
