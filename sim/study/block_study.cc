#include "sim/study/block_study.h"

#include <cmath>
#include <optional>

#include "sim/solve/response_units.h"
#include "sim/solve/stage_fit.h"
#include "sim/study/gbw_need.h"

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

// Phase from the sum of the stage phases, each within half a turn, so the
// total needs no guessing; then smoothed along the sweep for what remains.
// The gain in dB comes from the same solves.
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

// The first frequency, from the pass band outwards, where the gain falls
// 3.01 dB below the pass band; to 1e-7 relative by bisection in log f.
double CutOff(BlockProbe& probe, char kind, double reference, double passband_db) {
  const double target = passband_db - kHalfPowerDb;
  const double step = kind == 'H' ? 1 / 1.02 : 1.02;
  double f = kind == 'H' ? reference * 100 : reference / 100;
  auto below = [&](double hz) { return Decibels(probe.Gain(hz)) < target; };
  // The scan only needs the side of the target each point lies on.
  if (probe.Below(f, target)) return NAN;
  double previous = f;
  for (int i = 0; i < 1200; ++i) {
    f *= step;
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

}  // namespace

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
  result.separable = model.separable;
  const double w_guess = kTwoPi * frame.reference_hz;
  result.stages = FitStages(model, probe, w_guess);
  result.unstable = !probe.solver().Stable(model.nominal, w_guess);
  for (const StageResult& stage : result.stages)
    if (stage.fit.fitted && !stage.fit.stable) result.unstable = true;
  SweepGainAndPhase(model, probe, frame.frequencies, result.gain_db, result.phase_deg);
  for (double f : frame.extra_frequencies) result.extra_db.push_back(Decibels(probe.Gain(f)));
  // Five decades from the cut-off the pass band is flat to 1e-10 dB; two
  // (flat to 1e-7 dB) for a high-pass whose op-amps roll off above it.
  double far = frame.kind == 'H' ? frame.reference_hz * (model.flat_opamps ? 1e5 : 1e2)
                                 : frame.reference_hz * 1e-5;
  result.passband_db = Decibels(probe.Gain(far));
  result.cutoff_hz =
      result.unstable ? NAN : CutOff(probe, frame.kind, frame.reference_hz, result.passband_db);
  for (const ControlledSource& source : model.sources) result.opamp_poles |= source.tau > 0;
  // Real op-amps make a high-pass a band-pass: its upper edge, scanned
  // upwards from a hundred times the reference.
  if (frame.kind == 'H' && result.opamp_poles && !result.unstable)
    result.upper_edge_hz = CutOff(probe, 'L', frame.reference_hz * 1e4, result.passband_db);
  if (frame.gbw_error_db > 0) result.gbw_need = FindGbwNeed(model, frame.frequencies, frame.gbw_error_db);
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
