#include "sim/study/block_study.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "sim/solve/designators.h"
#include "sim/read/errors.h"
#include "sim/solve/response_units.h"
#include "sim/solve/stage_fit.h"
#include "sim/study/block_noise.h"
#include "sim/study/gbw_need.h"
#include "sim/study/headroom.h"
#include "sim/study/real_opamp_stage.h"
#include "sim/study/stage_checks.h"
#include "sim/study/step_response.h"
#include "sim/study/stop_band_floor.h"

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

// The sweep's points a decade, for a noise band of its own: at least 30.
double PointsPerDecade(const std::vector<double>& hz) {
  constexpr double kFewest = 30;
  if (hz.size() < 2 || !(hz.back() > hz.front())) return kFewest;
  return std::max(kFewest, (static_cast<double>(hz.size()) - 1) / std::log10(hz.back() / hz.front()));
}

// What is read off each solve of the sweep: the stages' outputs and every
// noise source's density, integrated as it goes when the band is the sweep.
struct SweepReadings {
  SweepReadings(const NoiseSources& noise, const BlockModel& model, std::size_t points)
      : noise(noise), band(noise.sources().size()), stage_sizes(model.stages.size()) {
    density.reserve(points);
    for (std::vector<double>& sizes : stage_sizes) sizes.reserve(points);
  }
  const NoiseSources& noise;
  bool integrate = true;
  BandIntegral band;
  std::vector<double> density, power;
  std::vector<std::vector<double>> stage_sizes;

  void At(double hz, BlockSolver& solver, const BlockModel& model) {
    RecordStageOutputs(model, solver, stage_sizes);
    noise.Densities(solver, hz, model.nominal, power);
    double total = 0;
    for (double p : power) total += p;
    density.push_back(std::sqrt(total));
    if (integrate) band.Add(hz, power);
  }
};

// The noise figures over the sweep, or over the band asked for, on points of its own.
NoiseFigures BlockNoiseFigures(SweepReadings& readings, const BlockModel& model, BlockProbe& probe,
                               const std::vector<double>& hz, const NoiseBand& asked,
                               double pass_band_db) {
  NoiseBand band = asked;
  if (!(band.high_hz > 0)) {
    band = {hz.front(), hz.back()};
  } else {
    readings.band = BandIntegral(readings.noise.sources().size());
    std::vector<double> power;
    for (double f : NoiseBandPoints(band, PointsPerDecade(hz))) {
      probe.At(Complex(0, kTwoPi * f));
      readings.noise.Densities(probe.solver(), f, model.nominal, power);
      readings.band.Add(f, power);
    }
  }
  NoiseFigures figures =
      FiguresOf(readings.noise, readings.band, band, std::pow(10.0, pass_band_db / 20));
  figures.density_v_per_rthz = std::move(readings.density);
  return figures;
}

// Where the op-amps' output resistance lets a low-pass's stop band come back
// up: scanned from its -3 dB point to 1e5 x Fc, or ten times the fastest
// op-amp's gain-bandwidth, where it has settled.
std::optional<StopBandFloor> FloorOf(const Block& block, BlockProbe& probe, const Analysis& frame,
                                     double cutoff_hz) {
  bool output_resistance = false;
  double fastest = 0;
  for (const Part& part : block.parts) {
    if (part.kind != PartKind::kOpAmp) continue;
    output_resistance = output_resistance || part.output_resistance > 0;
    fastest = std::max(fastest, part.gain_bandwidth);
  }
  if (frame.kind != 'L' || !output_resistance) return std::nullopt;
  const double from = std::isfinite(cutoff_hz) ? cutoff_hz : frame.reference_hz;
  const double to = std::min(1e90, std::max(1e5 * frame.reference_hz, 10 * fastest));
  if (!(to > from)) return std::nullopt;
  return FindStopBandFloor(probe, from, to);
}

// A block whose op-amps have a pole, input capacitance or output
// resistance: its stages are more than second order, so their figures are
// those with the file's flat-gain op-amps, and beside them the dominant pair
// as modelled. `flat` is made when needed.
void FitWithFlatOpAmps(const Block& block, const BlockModel& model, BlockProbe& probe,
                       double w_guess, const std::string& file, std::vector<StageResult>& stages,
                       std::unique_ptr<FlatOpAmpBlock>& flat) {
  if (!HasOpAmpDynamics(block)) return;
  try {
    flat = std::make_unique<FlatOpAmpBlock>(block, file);
  } catch (const CircuitError&) {
    // Without their output resistance the op-amps' outputs would meet (a
    // hand-made block): the stages keep the figures they have.
    return;
  }
  const std::vector<StageResult> flat_fits = FitStages(flat->model(), flat->probe(), w_guess);
  for (std::size_t k = 0; k < stages.size() && k < flat_fits.size(); ++k) {
    if (!flat_fits[k].fit.fitted) continue;
    StageResult& stage = stages[k];
    stage.fit = flat_fits[k].fit;
    stage.note = flat_fits[k].note;
    stage.gbw = flat_fits[k].gbw;
    stage.flat_opamp_figures = true;
    stage.with_opamp = StagePairWithOpAmp(model, k, probe.solver(), stage.fit);
  }
}

}  // namespace

// Phase from the sum of the stage phases, each within half a turn, so the
// total needs no guessing; then smoothed along the sweep for what remains.
void SweepGainAndPhase(const BlockModel& model, BlockProbe& probe,
                       const std::vector<double>& frequencies, std::vector<double>& gain_db,
                       std::vector<double>& phase, const SweepPointHook& each_point) {
  const bool chained = Chained(model);
  for (double f : frequencies) {
    probe.At(Complex(0, kTwoPi * f));
    if (each_point) each_point(f, probe.solver());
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

namespace {

// Every stage's fit starts with a pass at the same guess, so at the same
// points: the block is solved there once, as far as the furthest stage's
// output, and each stage's response read off that solve, which is the one
// its own solve through its output would make, section for section.
struct FirstPass {
  std::vector<Complex> s;
  std::vector<std::vector<std::optional<Complex>>> response;  // per point, per stage
};

std::optional<Complex> StageResponse(const BlockSolver& solver, const StageSpan& span) {
  const Complex in = solver.voltage(span.input);
  if (in == Complex(0)) return std::nullopt;
  return solver.voltage(span.output) / in;
}

FirstPass SolveFirstPass(const BlockModel& model, BlockProbe& probe, double w_guess) {
  FirstPass pass;
  int furthest = -1, last_section = -1;
  for (const StageSpan& span : model.stages)
    if (span.input >= 0 && probe.solver().SectionOf(span.output) > last_section) {
      furthest = span.output;
      last_section = probe.solver().SectionOf(span.output);
    }
  if (furthest < 0) return pass;
  for (double x : kFitPoints) {
    const Complex s(0, x * w_guess);
    probe.At(s, furthest);
    pass.s.push_back(s);
    pass.response.emplace_back();
    for (const StageSpan& span : model.stages)
      pass.response.back().push_back(span.input < 0 ? std::nullopt
                                                     : StageResponse(probe.solver(), span));
  }
  return pass;
}

}  // namespace

std::vector<StageResult> FitStages(const BlockModel& model, BlockProbe& probe, double w_guess) {
  const FirstPass first = SolveFirstPass(model, probe, w_guess);
  std::vector<StageResult> stages;
  for (std::size_t k = 0; k < model.stages.size(); ++k) {
    const StageSpan& span = model.stages[k];
    StageResult stage{};
    stage.title = span.title;
    if (span.input < 0) {
      stage.note = span.note;
    } else {
      auto response = [&](Complex s) -> std::optional<Complex> {
        for (std::size_t i = 0; i < first.s.size(); ++i)
          if (first.s[i] == s) return first.response[i][k];
        probe.At(s, span.output);
        return StageResponse(probe.solver(), span);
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
  std::unique_ptr<FlatOpAmpBlock> flat;
  FitWithFlatOpAmps(block, model, probe, w_guess, frame.file, result.stages, flat);
  // The block's natural frequencies, as the trials test theirs: a stage's
  // fitted damping is no verdict (a stage of first order fits a cancelled
  // pair anywhere), and with real op-amps it is that of flat-gain ones.
  result.unstable = !probe.solver().Stable(model.nominal, w_guess);
  const NoiseSources noise(model, frame.temperature_k);
  SweepReadings readings(noise, model, frame.frequencies.size());
  readings.integrate = !(frame.noise_band.high_hz > 0) && frame.frequencies.size() > 1;
  SweepGainAndPhase(model, probe, frame.frequencies, result.gain_db, result.phase_deg,
                    [&](double hz, BlockSolver& solver) { readings.At(hz, solver, model); });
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
    result.stop_band_floor = FloorOf(block, probe, frame, result.cutoff_hz);
    if (readings.integrate || frame.noise_band.high_hz > 0) {
      result.noise = BlockNoiseFigures(readings, model, probe, frame.frequencies,
                                       frame.noise_band, result.passband_db);
      NameContributions(block, *result.noise);
    }
    std::vector<StageHeadroom> headroom =
        StageHeadrooms(model, probe, frame.frequencies, readings.stage_sizes, frame.signal_v > 0);
    if (frame.signal_v > 0) JudgeSignal(block, model, frame.signal_v, frame.rails_v, headroom);
    for (std::size_t k = 0; k < result.stages.size() && k < headroom.size(); ++k)
      result.stages[k].headroom = std::move(headroom[k]);
  }
  for (std::size_t k = 0; k < result.stages.size(); ++k) {
    StageResult& stage = result.stages[k];
    // A stage's own checks are of the figures it shows.
    const bool own = !stage.flat_opamp_figures;
    const Block& parts = own ? block : flat->block();
    const BlockModel& figures_model = own ? model : flat->model();
    BlockSolver& solver = own ? probe.solver() : flat->probe().solver();
    if (stage.fit.fitted && stage.fit.stable)
      stage.q_sensitivity_to_gain =
          QSensitivityToGain(parts, figures_model, k, kTwoPi * stage.fit.f0, solver);
    stage.flags = StageFlags(block, model, k, stage, result.designators);
    if (frame.stage_sensitivity)
      stage.sensitivities =
          StageSensitivities(parts, figures_model, k, stage.fit, solver, result.designators);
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
