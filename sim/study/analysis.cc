#include "sim/study/analysis.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "sim/read/input_error.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"
#include "sim/solve/block_solver.h"
#include "sim/study/butterworth.h"
#include "sim/trials/parallel_tasks.h"

namespace morvane::sim {
namespace {

constexpr double kTwoPi = 6.283185307179586476925287;
constexpr double kHalfPowerDb = 3.0102999566398120;  // 10 log10(2)

double Decibels(Complex h) { return 20 * std::log10(std::abs(h)); }
double Degrees(double radians) { return radians * 180 / 3.14159265358979323846; }

// One block with its solver, throwing a located message when it fails.
class Probe {
 public:
  Probe(const Block& block, const BlockModel& model, SolveMode mode, const std::string& file)
      : block_(block), solver_(model, mode), file_(file) {}

  BlockSolver& solver() { return solver_; }

  // Solves at s, as far as `node` needs (the whole block by default); a
  // failure names the block and the frequency.
  void At(Complex s, int node = -1) {
    if (!(node < 0 ? solver_.Solve(s, true) : solver_.SolveThrough(s, node, true)))
      throw InputError(file_, block_.line, "block " + block_.name + " cannot be solved at " + Where(s) +
                                               ": the circuit is singular (a floating node or a loop of sources)");
    if (solver_.residual() > 1e-9)
      throw InputError(file_, block_.line, "block " + block_.name + " cannot be solved accurately at " + Where(s) +
                                               " (relative residual " + ShortText(solver_.residual(), 3) + ")");
    worst_ = std::max(worst_, solver_.residual());
  }
  Complex Gain(double hz) {
    At(Complex(0, kTwoPi * hz));
    return solver_.gain();
  }
  // Whether the gain at hz lies below target_db. An unrefined solve decides
  // unless it comes within a hair of the target; the refined one then does.
  bool Below(double hz, double target_db) {
    Complex s(0, kTwoPi * hz);
    if (solver_.Solve(s, false)) {
      double db = Decibels(solver_.gain());
      if (std::fabs(db - target_db) > 1e-6) return db < target_db;
    }
    return Decibels(Gain(hz)) < target_db;
  }
  double worst_residual() const { return worst_; }

 private:
  static std::string Where(Complex s) {
    return s.real() == 0 ? ShortText(s.imag() / kTwoPi, 7) + " Hz" : "s = " + ShortText(s.real(), 7) + " 1/s";
  }
  const Block& block_;
  BlockSolver solver_;
  const std::string& file_;
  double worst_ = 0;
};

std::vector<StageResult> FitStages(const BlockModel& model, Probe& probe, double w_guess) {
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

// Phase from the sum of the stage phases, each within half a turn, so the
// total needs no guessing; then smoothed along the sweep for what remains.
// The gain in dB comes from the same solves.
void SweepGainAndPhase(const BlockModel& model, Probe& probe, const std::vector<double>& frequencies,
                       std::vector<double>& gain_db, std::vector<double>& phase) {
  bool chained = !model.stages.empty() && model.stages.front().input == model.input &&
                 model.stages.back().output == model.output;
  for (std::size_t k = 0; k < model.stages.size() && chained; ++k)
    chained = model.stages[k].input >= 0 && (k == 0 || model.stages[k].input == model.stages[k - 1].output);
  for (double f : frequencies) {
    probe.At(Complex(0, kTwoPi * f));
    gain_db.push_back(Decibels(probe.solver().gain()));
    double radians = 0;
    if (chained)
      for (const StageSpan& span : model.stages)
        radians += std::arg(probe.solver().voltage(span.output) / probe.solver().voltage(span.input));
    else
      radians = std::arg(probe.solver().gain());
    double degrees = Degrees(radians);
    if (!phase.empty()) degrees -= 360 * std::round((degrees - phase.back()) / 360);
    phase.push_back(degrees);
  }
}

std::vector<double> GroupDelay(Probe& probe, const std::vector<double>& frequencies) {
  std::vector<double> delay;
  const double h = 1e-5;
  for (double f : frequencies) {
    Complex above = probe.Gain(f * (1 + h)), below = probe.Gain(f * (1 - h));
    delay.push_back(-std::arg(above / below) / (kTwoPi * f * 2 * h));
  }
  return delay;
}

// The first frequency, from the pass band outwards, where the gain falls
// 3.01 dB below the pass band; to 1e-7 relative by bisection in log f.
double CutOff(Probe& probe, char kind, double reference, double passband_db) {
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
      double inside = previous, outside = f;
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

BlockResult StudyBlock(const Block& block, const BlockModel& model, const AnalysisOptions& options,
                       const Analysis& analysis, const std::string& file) {
  Probe probe(block, model, options.mode, file);
  BlockResult result;
  result.name = block.name;
  result.separable = model.separable;
  const double w_guess = kTwoPi * analysis.reference_hz;
  result.stages = FitStages(model, probe, w_guess);
  result.unstable = !probe.solver().Stable(model.nominal, w_guess);
  for (const StageResult& stage : result.stages)
    if (stage.fit.fitted && !stage.fit.stable) result.unstable = true;
  SweepGainAndPhase(model, probe, analysis.frequencies, result.gain_db, result.phase_deg);
  for (double f : analysis.extra_frequencies) result.extra_db.push_back(Decibels(probe.Gain(f)));
  // Five decades from the cut-off the pass band is flat to 1e-10 dB; two
  // (flat to 1e-7 dB) for a high-pass whose op-amps roll off above it.
  double far = analysis.kind == 'H' ? analysis.reference_hz * (model.flat_opamps ? 1e5 : 1e2)
                                    : analysis.reference_hz * 1e-5;
  result.passband_db = Decibels(probe.Gain(far));
  result.cutoff_hz = result.unstable ? NAN : CutOff(probe, analysis.kind, analysis.reference_hz, result.passband_db);
  result.residual = probe.worst_residual();
  return result;
}

void CompareBlocks(Analysis& analysis) {
  const BlockResult& exact = analysis.blocks[analysis.exact];
  for (BlockResult& block : analysis.blocks) {
    block.diff_exact_db = 0;
    block.diff_ideal_db = analysis.has_ideal ? 0 : NAN;
    for (std::size_t i = 0; i < analysis.frequencies.size(); ++i) {
      block.diff_exact_db = std::max(block.diff_exact_db, std::fabs(block.gain_db[i] - exact.gain_db[i]));
      if (analysis.has_ideal)
        block.diff_ideal_db = std::max(block.diff_ideal_db, std::fabs(block.gain_db[i] - analysis.ideal_db[i]));
    }
    if (block.stages.size() != exact.stages.size()) continue;
    for (std::size_t k = 0; k < block.stages.size(); ++k) {
      StageResult& stage = block.stages[k];
      const StageResult& reference = exact.stages[k];
      if (!stage.fit.fitted || !reference.fit.fitted || !stage.fit.stable || !reference.fit.stable) continue;
      stage.compared = true;
      stage.f0_error = stage.fit.f0 / reference.fit.f0 - 1;
      stage.q_error = stage.fit.q / reference.fit.q - 1;
      stage.gain_error = stage.fit.gain / reference.fit.gain - 1;
    }
  }
}

// The nominal check of every block; the yield from `yield_run`, done.
StatResult Check(const CircuitFile& file, const std::vector<BlockModel>& models, Analysis& analysis,
                 const AnalysisOptions& options, const YieldRun& yield_run) {
  const StatCheck& stat = *file.stat;
  StatResult result;
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    Probe probe(file.blocks[b], models[b], options.mode, file.name);
    bool pass = !analysis.blocks[b].unstable;
    std::vector<WindowResult> windows;
    for (const Window& window : stat.windows) {
      double db = Decibels(probe.Gain(window.frequency));
      bool inside = db >= window.low_db && db <= window.high_db;
      windows.push_back({window, db, inside});
      pass = pass && inside;
    }
    if (SameWord(file.blocks[b].name, stat.block)) {
      analysis.stat_block = b;
      result.block = file.blocks[b].name;
      result.nominal = windows;
      result.unstable = analysis.blocks[b].unstable;
      result.pass = pass;
    } else {
      result.other_blocks.emplace_back(file.blocks[b].name, pass);
    }
  }
  result.yield = yield_run.Result();
  return result;
}

// The block the STAT check names: the last of that name, else the first.
std::size_t StatBlock(const CircuitFile& file) {
  std::size_t found = 0;
  for (std::size_t b = 0; b < file.blocks.size(); ++b)
    if (SameWord(file.blocks[b].name, file.stat->block)) found = b;
  return found;
}

}  // namespace

Analysis Analyze(const CircuitFile& file, const AnalysisOptions& options, const Progress& progress) {
  Analysis analysis;
  analysis.file = file.name;
  analysis.header = file.header;
  analysis.frequencies = AllPoints(file.sweep);
  analysis.extra_frequencies = file.sweep.extra;
  analysis.monte_carlo = options.monte_carlo;
  std::vector<BlockModel> models;
  for (const Block& block : file.blocks) models.push_back(BuildBlockModel(block, file.name, options.surroundings));
  for (std::size_t b = 0; b < file.blocks.size(); ++b)
    if (SameWord(file.blocks[b].name, "FILT")) analysis.exact = b;

  // The reference frequency and kind come from the header; without one, from
  // a first look at the exact block's first stage around the sweep's middle.
  analysis.reference_hz = file.header.fc;
  analysis.kind = file.header.kind;
  if (analysis.reference_hz <= 0 || analysis.kind == 0) {
    const Block& block = file.blocks[analysis.exact];
    Probe probe(block, models[analysis.exact], options.mode, file.name);
    double middle = std::sqrt(analysis.frequencies.front() * analysis.frequencies.back());
    std::vector<StageResult> stages = FitStages(models[analysis.exact], probe, kTwoPi * middle);
    const SecondOrder* first = nullptr;
    for (const StageResult& stage : stages)
      if (stage.fit.fitted && stage.fit.f0 > 0) {
        first = &stage.fit;
        break;
      }
    if (analysis.reference_hz <= 0) analysis.reference_hz = first ? first->f0 : middle;
    if (analysis.kind == 0) {
      if (first) analysis.kind = first->type == StageType::HighPass ? 'H' : 'L';
      else analysis.kind = probe.Gain(analysis.frequencies.front()) == Complex(0) ? 'H' : 'L';
    }
  }
  analysis.monte_carlo.w_scale = kTwoPi * analysis.reference_hz;

  analysis.has_ideal = file.header.complete();
  if (analysis.has_ideal)
    for (double f : analysis.frequencies) {
      Complex h = IdealResponse(file.header, f);
      analysis.ideal_db.push_back(Decibels(h));
      // The ideal phase, like the blocks', is the sum of its factors' phases.
      double degrees = 0;
      DesignHeader one = file.header;
      one.gain = 1;
      const long double pi = 3.14159265358979323846L;
      for (int k = 1; k <= one.stages; ++k) {
        std::complex<long double> p(0, f / one.fc);
        if (one.kind == 'H') p = 1.0L / p;
        long double damping = 2 * std::sin((2 * k - 1) * pi / (4.0L * one.stages));
        std::complex<long double> factor = 1.0L / (p * p + damping * p + 1.0L);
        degrees += Degrees(static_cast<double>(std::arg(factor)));
      }
      analysis.ideal_phase_deg.push_back(degrees);
    }

  // Each block on a thread of its own, the exact block's group delay on one
  // more, and the STAT block's yield run on the threads left and those that
  // finish first; every one writes only its own result. A failure is
  // reported as one piece after another would meet it: the blocks' in
  // their order, then the group delay's, then the check's.
  // With the stability test scaled to the circuit's own frequencies, as the
  // spread below.
  MonteCarloOptions monte_carlo = analysis.monte_carlo;
  monte_carlo.threads = options.threads;
  std::optional<YieldRun> yield_run;
  if (file.stat) yield_run.emplace(models[StatBlock(file)], file.stat->windows, monte_carlo);
  const int studies = static_cast<int>(file.blocks.size());
  const int yield_workers = yield_run ? yield_run->threads() : 0;
  const std::thread::id caller = std::this_thread::get_id();
  analysis.blocks.resize(file.blocks.size());
  std::vector<double> group_delay;
  RunTasks(studies + 1 + yield_workers, ThreadCount(options.threads), [&](int task) {
    if (task > studies) {
      yield_run->Work(std::this_thread::get_id() == caller ? progress : nullptr);
      return;
    }
    try {
      if (task < studies) {
        analysis.blocks[task] = StudyBlock(file.blocks[task], models[task], options, analysis, file.name);
      } else {
        Probe probe(file.blocks[analysis.exact], models[analysis.exact], options.mode, file.name);
        group_delay = GroupDelay(probe, analysis.frequencies);
      }
    } catch (...) {
      // The report will not be made: its trials are not wanted.
      if (yield_run) yield_run->Stop();
      throw;
    }
  });
  analysis.blocks[analysis.exact].group_delay_s = std::move(group_delay);
  CompareBlocks(analysis);
  if (file.stat) {
    analysis.stat = Check(file, models, analysis, options, *yield_run);
    if (progress) progress(monte_carlo.trials, monte_carlo.trials);
    if (options.spread_trials > 0) {
      MonteCarloOptions spread = analysis.monte_carlo;
      spread.trials = options.spread_trials;
      spread.seed = analysis.monte_carlo.seed + 1;  // its own trials, not a replay of the yield run
      analysis.spread = RunSpread(models[analysis.stat_block], analysis.frequencies, spread, progress);
    }
  }
  return analysis;
}

}  // namespace morvane::sim
