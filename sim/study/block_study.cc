#include "sim/study/block_study.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "sim/solve/designators.h"
#include "sim/solve/response_units.h"
#include "sim/solve/stage_fit.h"
#include "sim/study/gbw_need.h"
#include "sim/study/stage_checks.h"
#include "sim/study/step_response.h"

namespace morvane::sim {
namespace {

constexpr double kHalfPowerDb = 3.0102999566398120;  // 10 log10(2)

// Whether the stages follow one another from the block's input to its
// output, so that the block's phase is the sum of theirs.
bool Chained(const BlockModel& model) {
  bool chained = !model.stages.empty() && model.stages.front().input == model.input &&
                 model.stages.back().output == model.output;
  for (std::size_t k = 0; k < model.stages.size() && chained; ++k)
    chained = model.stages[k].input >= 0 &&
              (k == 0 || model.stages[k].input == model.stages[k - 1].output);
  return chained;
}

// The first frequency, from the pass band outwards, where the gain falls
// 3.01 dB below the pass band; to 1e-7 relative by bisection in log f.
double CutOff(BlockProbe& probe, char kind, double reference, double passband_db) {
  const double target = passband_db - kHalfPowerDb;
  const double step = kind == 'H' ? 1 / 1.02 : 1.02;
  double f = kind == 'H' ? reference * 100 : reference / 100;
  auto below = [&](double hz) { return Decibels(probe.Gain(hz)) < target; };
  // The scan only needs the side of the target each point lies on.
  if (probe.Below(f, target)) return NAN;
  // The scan's points, each from the one before as it always was; only
  // every kStride-th is solved until one lies below, then the points since
  // the last one above are scanned in order for the first below.
  constexpr int kStride = 8, kPoints = 1200;
  std::vector<double> points(kPoints + 1, f);
  for (int i = 1; i <= kPoints; ++i) points[i] = points[i - 1] * step;
  int i = 0;
  for (int coarse = kStride; coarse <= kPoints; coarse += kStride) {
    if (probe.Below(points[coarse], target)) break;
    i = coarse;
  }
  double previous = points[i];
  for (++i; i <= kPoints; ++i) {
    f = points[i];
    if (probe.Below(f, target)) {
      double inside = previous;
      double outside = f;
      while (std::fabs(outside / inside - 1) > 1e-8) {
        double middle = std::sqrt(inside * outside);
        (below(middle) ? outside : inside) = middle;
      }
      return std::sqrt(inside * outside);
    }
    previous = f;
  }
  return NAN;
}

// With real op-amps a high-pass is a band-pass: its pass band is its peak,
// found on a scan of 40 points a decade from 2 x Fc up to 1e5 x Fc, then by
// golden sections in log f between the neighbours of the best point.
double BandPassPeak(BlockProbe& probe, double reference, double& peak_hz) {
  const double step = std::pow(10.0, 1.0 / 40);
  std::vector<double> hz, db;
  for (double f = 2 * reference; f <= 1e5 * reference; f *= step) {
    hz.push_back(f);
    db.push_back(Decibels(probe.Gain(f)));
  }
  std::size_t best = static_cast<std::size_t>(std::max_element(db.begin(), db.end()) - db.begin());
  double low = std::log(hz[best > 0 ? best - 1 : 0]),
         high = std::log(hz[std::min(best + 1, hz.size() - 1)]);
  const double golden = (std::sqrt(5.0) - 1) / 2;
  auto gain_at = [&](double log_f) { return Decibels(probe.Gain(std::exp(log_f))); };
  while (high - low > 1e-9) {
    double a = high - golden * (high - low), b = low + golden * (high - low);
    if (gain_at(a) < gain_at(b))
      low = a;
    else
      high = b;
  }
  peak_hz = std::exp((low + high) / 2);
  return std::max(db[best], gain_at(std::log(peak_hz)));
}

}  // namespace

// Phase from the sum of the stage phases, each within half a turn, so the
// total needs no guessing; then smoothed along the sweep for what remains.
void SweepGainAndPhase(const BlockModel& model, BlockProbe& probe,
                       const std::vector<double>& frequencies, std::vector<double>& gain_db,
                       std::vector<double>& phase) {
  const bool chained = Chained(model);
  for (double f : frequencies) {
    probe.At(Complex(0, kTwoPi * f));
    gain_db.push_back(Decibels(probe.solver().gain()));
    double radians = 0;
    if (chained)
      for (const StageSpan& span : model.stages)
        radians +=
            std::arg(probe.solver().voltage(span.output) / probe.solver().voltage(span.input));
    else
      radians = std::arg(probe.solver().gain());
    double degrees = Degrees(radians);
    if (!phase.empty()) degrees -= 360 * std::round((degrees - phase.back()) / 360);
    phase.push_back(degrees);
  }
}

std::vector<StageResult> FitStages(const BlockModel& model, BlockProbe& probe, double w_guess) {
  std::vector<StageResult> stages;
  for (const StageSpan& span : model.stages) {
    StageResult stage{};
    stage.title = span.title;
    if (span.input < 0) {
      stage.note = span.note;
    } else {
      auto response = [&](Complex s) -> std::optional<Complex> {
        probe.At(s, span.output);
        Complex in = probe.solver().voltage(span.input);
        if (in == Complex(0)) return std::nullopt;
        return probe.solver().voltage(span.output) / in;
      };
      stage.fit = FitSecondOrder(response, w_guess);
      stage.note = stage.fit.note;
      if (stage.fit.fitted && stage.fit.stable)
        stage.gbw = 100 * std::fabs(stage.fit.q) * stage.fit.f0 * std::fabs(stage.fit.gain);
    }
    stages.push_back(stage);
  }
  return stages;
}

BlockResult StudyBlock(const Block& block, const BlockModel& model, SolveMode mode,
                       const Analysis& frame) {
  BlockProbe probe(block, model, mode, frame.file);
  BlockResult result;
  result.name = block.name;
  result.designators = Designators(block);
  // Sections mode splits only a block whose op-amp outputs separate it.
  result.solved_stage_by_stage = mode == SolveMode::kSections && model.separable;
  const double w_guess = kTwoPi * frame.reference_hz;
  result.stages = FitStages(model, probe, w_guess);
  result.unstable = !probe.solver().Stable(model.nominal, w_guess);
  for (const StageResult& stage : result.stages)
    if (stage.fit.fitted && !stage.fit.stable) result.unstable = true;
  SweepGainAndPhase(model, probe, frame.frequencies, result.gain_db, result.phase_deg);
  for (double f : frame.extra_frequencies) result.extra_db.push_back(Decibels(probe.Gain(f)));
  for (const ControlledSource& source : model.sources) result.opamp_poles |= source.tau > 0;
  // Five decades from the cut-off the pass band is flat to 1e-10 dB; a
  // high-pass whose op-amps roll off above it has its peak instead.
  double peak_hz = 0;
  if (frame.kind == 'H' && result.opamp_poles)
    result.passband_db = BandPassPeak(probe, frame.reference_hz, peak_hz);
  else
    result.passband_db = Decibels(
        probe.Gain(frame.kind == 'H' ? frame.reference_hz * 1e5 : frame.reference_hz * 1e-5));
  // The scans start two decades from the reference into the pass band, or
  // from the peak.
  const double scan_from = peak_hz > 0 ? peak_hz / 100 : frame.reference_hz;
  result.cutoff_hz =
      result.unstable ? NAN : CutOff(probe, frame.kind, scan_from, result.passband_db);
  // Its upper edge, scanned upwards from the peak.
  if (frame.kind == 'H' && result.opamp_poles && !result.unstable)
    result.upper_edge_hz = CutOff(probe, 'L', peak_hz * 100, result.passband_db);
  if (!result.unstable) {
    const double near = frame.kind == 'H' ? frame.reference_hz / 2 : frame.reference_hz * 2;
    const double far_out = frame.kind == 'H' ? frame.reference_hz / 10 : frame.reference_hz * 10;
    result.stop_near_db = result.passband_db - Decibels(probe.Gain(near));
    result.stop_far_db = result.passband_db - Decibels(probe.Gain(far_out));
  }
  for (std::size_t k = 0; k < result.stages.size(); ++k) {
    StageResult& stage = result.stages[k];
    if (stage.fit.fitted && stage.fit.stable)
      stage.q_sensitivity_to_gain =
          QSensitivityToGain(block, model, k, kTwoPi * stage.fit.f0, probe.solver());
    stage.flags = StageFlags(block, model, k, stage, result.designators);
    if (frame.stage_sensitivity)
      stage.sensitivities =
          StageSensitivities(block, model, k, stage.fit, probe.solver(), result.designators);
  }
  CompareWithButterworth(frame.header, result.stages);
  if (!result.unstable)
    result.step = StudyStepResponse(model, frame.reference_hz, result.passband_db);
  if (frame.gbw_error_db > 0)
    result.gbw_need = FindGbwNeed(model, frame.frequencies, frame.gbw_error_db);
  result.residual = probe.worst_residual();
  return result;
}

std::vector<double> GroupDelay(BlockProbe& probe, const std::vector<double>& frequencies) {
  std::vector<double> delay;
  const double h = 1e-5;
  for (double f : frequencies) {
    Complex above = probe.Gain(f * (1 + h));
    Complex below = probe.Gain(f * (1 - h));
    delay.push_back(-std::arg(above / below) / (kTwoPi * f * 2 * h));
  }
  return delay;
}

}  // namespace morvane::sim
