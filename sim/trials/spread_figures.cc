#include "sim/trials/spread_figures.h"

#include <algorithm>
#include <cmath>

#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/trials/random.h"

namespace morvane::sim {
namespace {

constexpr double kHalfPowerDb = 3.0102999566398120;  // 10 log10(2)

class TrialResponse {
 public:
  explicit TrialResponse(const BlockModel& model) : solver_(model, SolveMode::kSections) {}
  BlockSolver& solver() { return solver_; }
  // The gain in dB at hz with the trial's values; NaN where it cannot be solved.
  double Db(double hz, const std::vector<double>& values, bool refine) {
    if (!solver_.Solve(Complex(0, kTwoPi * hz), values, refine)) return NAN;
    return Decibels(solver_.gain());
  }

 private:
  BlockSolver solver_;
};

// The first crossing of `target`, from the pass-band end of the sweep
// inwards, bisected in log f to 1e-7 relative; NaN when the pass-band end
// is already below it or the sweep never crosses.
double CrossingFromPassBand(TrialResponse& response, const std::vector<double>& values,
                            const std::vector<double>& frequencies,
                            const std::vector<double>& gains, char kind, double target) {
  const std::size_t n = frequencies.size();
  auto at = [&](std::size_t k) { return kind == 'H' ? n - 1 - k : k; };
  if (!(gains[at(0)] >= target)) return NAN;
  for (std::size_t k = 1; k < n; ++k) {
    if (!(gains[at(k)] < target)) continue;
    double inside = frequencies[at(k - 1)], outside = frequencies[at(k)];
    while (std::fabs(outside / inside - 1) > 1e-7) {
      double middle = std::sqrt(inside * outside);
      (response.Db(middle, values, true) < target ? outside : inside) = middle;
    }
    return std::sqrt(inside * outside);
  }
  return NAN;
}

}  // namespace

namespace {

void DropNan(std::vector<double>& values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
               values.end());
}

// The nearest rank of percentile p among `count` values, from 0.
std::size_t RankIndex(double p, std::size_t count) {
  const double rank = std::ceil(p / 100 * static_cast<double>(count));
  return std::min(static_cast<std::size_t>(std::max(rank, 1.0)) - 1, count - 1);
}

}  // namespace

double Percentile(std::vector<double> values, double p) {
  DropNan(values);
  if (values.empty()) return NAN;
  const std::size_t index = RankIndex(p, values.size());
  // Only the value of that rank is wanted: no full sort.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                   values.end());
  return values[index];
}

Percentiles PercentilesOf(const std::vector<double>& values) {
  std::vector<double> v = values;
  DropNan(v);
  if (v.empty()) return {NAN, NAN, NAN};
  // The median first; the 1st percentile's rank then lies below it and the
  // 99th's above, each found in its own part only.
  const std::size_t low = RankIndex(1, v.size()), middle = RankIndex(50, v.size()),
                    high = RankIndex(99, v.size());
  auto at = [&](std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
  std::nth_element(v.begin(), at(middle), v.end());
  if (low < middle) std::nth_element(v.begin(), at(low), at(middle));
  if (high > middle) std::nth_element(at(middle + 1), at(high), v.end());
  return {v[low], v[middle], v[high]};
}

SpreadFigures RunSpreadFigures(const BlockModel& model, const std::vector<double>& frequencies,
                               double stat_hz, char kind, double reference_hz,
                               const MonteCarloOptions& options) {
  bool poles = false;
  for (const ControlledSource& source : model.sources) poles = poles || source.tau > 0;
  const double passband_hz = kind == 'H' ? reference_hz * (poles ? 1e2 : 1e5) : reference_hz * 1e-5;
  TrialResponse response(model);
  Random random(options.seed);
  std::vector<double> values = model.nominal, gains(frequencies.size());
  std::vector<std::vector<double>> by_frequency(frequencies.size());
  SpreadFigures figures;
  figures.trials = options.trials;
  figures.seed = options.seed;
  for (int trial = 0; trial < options.trials; ++trial) {
    Draw(model, options, random, values);
    if (!response.solver().Stable(values, options.w_scale)) {
      ++figures.unstable;
      continue;
    }
    // The sweep unrefined: the peaking and the crossing lie far above the
    // depths where refinement matters.
    double largest = -INFINITY;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      gains[i] = response.Db(frequencies[i], values, false);
      by_frequency[i].push_back(gains[i]);
      if (gains[i] > largest) largest = gains[i];
    }
    const double passband = response.Db(passband_hz, values, true);
    figures.stat_gain_db.push_back(response.Db(stat_hz, values, true));
    // A response that never rises above its pass band has no peaking.
    figures.peaking_db.push_back(std::max(0.0, largest - passband));
    figures.cutoff_hz.push_back(
        CrossingFromPassBand(response, values, frequencies, gains, kind, passband - kHalfPowerDb));
  }
  figures.stat_gain = PercentilesOf(figures.stat_gain_db);
  figures.cutoff = PercentilesOf(figures.cutoff_hz);
  figures.peaking = PercentilesOf(figures.peaking_db);
  for (const std::vector<double>& gains_here : by_frequency) {
    figures.band_low_db.push_back(Percentile(gains_here, 1));
    figures.band_high_db.push_back(Percentile(gains_here, 99));
  }
  return figures;
}

}  // namespace morvane::sim
