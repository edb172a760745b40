#include "sim/study/headroom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/solve/response_units.h"
#include "sim/study/extremum.h"

namespace morvane::sim {
namespace {

// Where a peak between sweep points is taken as found: a part in 1e5 of f,
// which leaves its height right to a part in 1e10.
constexpr double kPeakTolerance = 1e-5;

// The largest of `value` over the sweep's points, refined between the
// neighbours of the best by `at` (of ln f) where it lies inside.
struct Peak {
  double value = NAN, hz = NAN;
};

Peak LargestOver(const std::vector<double>& hz, const std::vector<double>& value,
                 const std::function<double(double)>& at) {
  const auto best =
      static_cast<std::size_t>(std::max_element(value.begin(), value.end()) - value.begin());
  Peak peak{value[best], hz[best]};
  if (best == 0 || best + 1 >= hz.size() || !std::isfinite(peak.value)) return peak;
  auto sample = [&](std::size_t i) { return Sample{std::log(hz[i]), value[i]}; };
  const double x =
      LargestBetween(at, sample(best - 1), sample(best), sample(best + 1), kPeakTolerance);
  const double refined = at(x);
  if (refined > peak.value) peak = {refined, std::exp(x)};
  return peak;
}

// The op-amp of a stage: the last between its marks, whose output is the stage's.
const Part* StageOpAmp(const Block& block, const StageSpan& span) {
  const Part* amp = nullptr;
  for (std::size_t i = span.first_part; i < span.end_part; ++i)
    if (block.parts[i].kind == PartKind::kOpAmp) amp = &block.parts[i];
  return amp;
}

}  // namespace

void RecordStageOutputs(const BlockModel& model, const BlockSolver& solver,
                        std::vector<std::vector<double>>& sizes) {
  sizes.resize(model.stages.size());
  for (std::size_t k = 0; k < model.stages.size(); ++k)
    if (model.stages[k].output >= 0)
      sizes[k].push_back(std::abs(solver.voltage(model.stages[k].output)));
}

std::vector<StageHeadroom> StageHeadrooms(const BlockModel& model, BlockProbe& probe,
                                          const std::vector<double>& hz,
                                          const std::vector<std::vector<double>>& sizes,
                                          bool slew_too) {
  std::vector<StageHeadroom> stages(model.stages.size());
  for (std::size_t k = 0; k < model.stages.size(); ++k) {
    const int node = model.stages[k].output;
    if (node < 0 || k >= sizes.size() || sizes[k].size() != hz.size() || hz.empty()) continue;
    StageHeadroom& stage = stages[k];
    stage.known = true;
    const std::vector<double>& size = sizes[k];
    std::vector<double> slew;
    for (std::size_t i = 0; i < hz.size(); ++i) {
      stage.gain_db.push_back(20 * std::log10(size[i]));
      slew.push_back(kTwoPi * hz[i] * size[i]);
    }
    // Near a smooth peak an unrefined solve is good to far below what the
    // search can tell; one that fails counts as no peak.
    auto size_at = [&](double log_hz) {
      BlockSolver& solver = probe.solver();
      if (!solver.SolveThrough(Complex(0, kTwoPi * std::exp(log_hz)), node, false)) return 0.0;
      return std::abs(solver.voltage(node));
    };
    const Peak peak = LargestOver(hz, size, size_at);
    stage.peak_db = 20 * std::log10(peak.value);
    stage.peak_hz = peak.hz;
    if (!slew_too) continue;
    const Peak fastest = LargestOver(hz, slew, [&](double log_hz) {
      return kTwoPi * std::exp(log_hz) * size_at(log_hz);
    });
    stage.slew_per_volt = fastest.value;
    stage.slew_hz = fastest.hz;
  }
  return stages;
}

void JudgeSignal(const Block& block, const BlockModel& model, double signal_v, double rails_v,
                 std::vector<StageHeadroom>& stages) {
  const double peak_in = std::numbers::sqrt2 * signal_v;
  for (std::size_t k = 0; k < stages.size(); ++k) {
    StageHeadroom& stage = stages[k];
    if (!stage.known) continue;
    stage.judged = true;
    const double gain = std::pow(10.0, stage.peak_db / 20);
    stage.peak_v = peak_in * gain;
    stage.slew_needed = peak_in * stage.slew_per_volt;
    stage.rails_v = rails_v;
    const Part* amp = StageOpAmp(block, model.stages[k]);
    stage.slew_rate = amp ? amp->slew_rate : 0;
    stage.clips = rails_v > 0 && stage.peak_v > rails_v;
    stage.slews = stage.slew_rate > 0 && stage.slew_needed > stage.slew_rate;
    double largest = INFINITY;
    if (rails_v > 0) largest = std::min(largest, rails_v / gain / std::numbers::sqrt2);
    if (stage.slew_rate > 0)
      largest = std::min(largest, stage.slew_rate / stage.slew_per_volt / std::numbers::sqrt2);
    stage.largest_signal_v = std::isinf(largest) ? NAN : largest;
  }
}

}  // namespace morvane::sim
