#include "sim/study/analysis.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "sim/read/errors.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"
#include "sim/solve/response_units.h"
#include "sim/study/block_probe.h"
#include "sim/study/block_study.h"
#include "sim/study/ideal_curve.h"
#include "sim/study/plot_curves.h"
#include "sim/study/stat_check.h"
#include "sim/study/task_plan.h"
#include "sim/trials/part_draws.h"
#include "sim/trials/parallel_tasks.h"

namespace morvane::sim {
namespace {

// The STAT gain's sensitivity takes solves of the whole block per part: a
// block of more parts than this is left without it.
constexpr std::size_t kMostSensitivityParts = 2000;

// What the whole study shares: the file, its sweep, the trials asked for.
Analysis Frame(const CircuitFile& file, const AnalysisOptions& options) {
  Analysis analysis;
  analysis.file = file.name;
  analysis.header = file.header;
  analysis.frequencies = AllPoints(file.sweep);
  analysis.extra_frequencies = file.sweep.extra;
  analysis.monte_carlo = options.monte_carlo;
  analysis.gbw_error_db = options.gbw_error_db;
  analysis.stage_sensitivity = options.stage_sensitivity;
  analysis.temperature_k = options.temperature_k;
  analysis.noise_band = options.noise_band;
  analysis.signal_v = options.signal_v;
  analysis.rails_v = options.rails_v;
  return analysis;
}

std::vector<BlockModel> BuildModels(const CircuitFile& file, const Surroundings& surroundings) {
  std::vector<BlockModel> models;
  for (const Block& block : file.blocks)
    models.push_back(BuildBlockModel(block, file.name, surroundings));
  return models;
}

// The reference frequency and kind come from the header; without one, from
// a first look at the exact block's first stage around the sweep's middle.
void FindReference(const CircuitFile& file, const std::vector<BlockModel>& models, SolveMode mode,
                   Analysis& analysis) {
  analysis.reference_hz = file.header.fc;
  analysis.kind = file.header.kind;
  if (analysis.reference_hz > 0 && analysis.kind != 0) return;
  const BlockModel& model = models[analysis.exact];
  BlockProbe probe(file.blocks[analysis.exact], model, mode, file.name);
  double middle = std::sqrt(analysis.frequencies.front() * analysis.frequencies.back());
  std::vector<StageResult> stages = FitStages(model, probe, kTwoPi * middle);
  const SecondOrder* first = nullptr;
  for (const StageResult& stage : stages)
    if (stage.fit.fitted && stage.fit.f0 > 0) {
      first = &stage.fit;
      break;
    }
  if (analysis.reference_hz <= 0) analysis.reference_hz = first ? first->f0 : middle;
  if (analysis.kind == 0) {
    if (first)
      analysis.kind = first->type == StageType::kHighPass ? 'H' : 'L';
    else
      analysis.kind = probe.Gain(analysis.frequencies.front()) == Complex(0) ? 'H' : 'L';
  }
}

// Every block's study, the exact block's group delay and the yield run's
// workers, side by side on the threads asked for (see TaskPlan). Progress is
// reported from the calling thread only.
void StudyEachBlock(const CircuitFile& file, const std::vector<BlockModel>& models,
                    const AnalysisOptions& options, const Progress& progress, YieldRun* yield_run,
                    Analysis& analysis) {
  const TaskPlan plan{static_cast<int>(file.blocks.size()), yield_run ? yield_run->threads() : 0,
                      options.group_delay};
  const std::thread::id caller = std::this_thread::get_id();
  analysis.blocks.resize(file.blocks.size());
  std::vector<double> group_delay;
  RunTasks(plan.count(), ThreadCount(options.threads), [&](int task) {
    if (plan.TaskOf(task) == StudyTask::kYieldWork) {
      yield_run->Work(std::this_thread::get_id() == caller ? progress : nullptr);
      return;
    }
    try {
      if (plan.TaskOf(task) == StudyTask::kBlock) {
        analysis.blocks[task] = StudyBlock(file.blocks[task], models[task], options.mode, analysis);
      } else {
        BlockProbe probe(file.blocks[analysis.exact], models[analysis.exact], options.mode,
                         file.name);
        group_delay = GroupDelay(probe, analysis.frequencies);
      }
    } catch (...) {
      // The report will not be made: its trials are not wanted.
      if (yield_run) yield_run->Stop();
      throw;
    }
  });
  analysis.blocks[analysis.exact].group_delay_s = std::move(group_delay);
}

// Each block against the exact one and the ideal curve, stage by stage
// where both have the same stages, fitted and stable.
void CompareBlocks(Analysis& analysis) {
  const BlockResult& exact = analysis.blocks[analysis.exact];
  for (BlockResult& block : analysis.blocks) {
    block.diff_exact_db = 0;
    block.diff_ideal_db = analysis.has_ideal ? 0 : NAN;
    for (std::size_t i = 0; i < analysis.frequencies.size(); ++i) {
      block.diff_exact_db =
          std::max(block.diff_exact_db, std::fabs(block.gain_db[i] - exact.gain_db[i]));
      if (analysis.has_ideal)
        block.diff_ideal_db =
            std::max(block.diff_ideal_db, std::fabs(block.gain_db[i] - analysis.ideal_db[i]));
    }
    if (block.stages.size() != exact.stages.size()) continue;
    for (std::size_t k = 0; k < block.stages.size(); ++k) {
      StageResult& stage = block.stages[k];
      const StageResult& reference = exact.stages[k];
      if (!stage.fit.fitted || !reference.fit.fitted || !stage.fit.stable || !reference.fit.stable)
        continue;
      stage.compared = true;
      stage.f0_error = stage.fit.f0 / reference.fit.f0 - 1;
      stage.q_error = stage.fit.q / reference.fit.q - 1;
      stage.gain_error = stage.fit.gain / reference.fit.gain - 1;
    }
  }
}

// The trials judge stability from a solve at the first window, scaled to
// the circuit's own frequency: six decades away, rounding decides and stable
// trials are called unstable (a 1000 Hz design checked at 1e14 Hz).
void CheckWindowsNearTheCircuit(const CircuitFile& file, double reference_hz) {
  constexpr double kLargestRatio = 1e6;
  if (!file.stat || !(reference_hz > 0)) return;
  for (const Window& window : file.stat->windows) {
    const double ratio = window.frequency / reference_hz;
    if (!(ratio <= kLargestRatio && ratio >= 1 / kLargestRatio))
      throw CircuitError(file.name, window.line,
                         "check frequency " + ShortText(window.frequency) +
                             " Hz lies more than six decades from the circuit's own frequency, " +
                             ShortText(reference_hz) + " Hz: its yield cannot be judged there");
  }
}

// A mask is for the design's kind: a low-pass mask has its pass band below
// its stop band.
void CheckMaskKind(const MaskRequirement& mask, char kind) {
  if (mask.low_pass() == (kind == 'L')) return;
  throw OptionsError(std::string("--mask: fp=") + ShortText(mask.fp) + " Hz " +
                     (mask.low_pass() ? "below" : "above") + " fs=" + ShortText(mask.fs) +
                     " Hz is a " + (mask.low_pass() ? "low-pass" : "high-pass") +
                     " mask, and the design is a " + (kind == 'L' ? "low-pass" : "high-pass"));
}

// The gain the mask's bands are held to: its own, else the exact block's
// pass band, else the header's.
double MaskGain(const MaskRequirement& mask, const Analysis& analysis) {
  if (mask.has_gain) return mask.gain_db;
  const BlockResult& exact = analysis.blocks[analysis.exact];
  if (!exact.unstable) return exact.passband_db;
  if (analysis.header.complete()) return 20 * std::log10(analysis.header.gain);
  throw OptionsError("--mask: the exact block " + exact.name +
                     " is unstable and the file states no gain: give the mask's gain=");
}

// Every block against the mask; each tagged block's trials too, on the
// STAT yield's seed, with 5 % capacitors beside where its are tagged 1 %.
void CheckMask(const CircuitFile& file, const std::vector<BlockModel>& models,
               const AnalysisOptions& options, const Progress& progress, Analysis& analysis) {
  analysis.mask = JudgeMask(*options.mask, MaskGain(*options.mask, analysis), options.mask->has_gain,
                            analysis.frequencies);
  MonteCarloOptions trials = analysis.monte_carlo;
  trials.threads = options.threads;
  const MonteCarloOptions five_percent = WithFivePercentCapacitors(trials);
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    BlockProbe probe(file.blocks[b], models[b], options.mode, file.name);
    BlockMaskResult result = NominalMaskCheck(probe, *analysis.mask, analysis.blocks[b].unstable);
    const bool counted = !options.mask_yield_block || *options.mask_yield_block == b;
    if (Tagged(models[b]) && trials.trials > 0 && counted) {
      result.parts = PartsBoughtFor(models[b], trials);
      MaskYieldRun run(models[b], analysis.mask->limits, trials,
                       result.parts.precision_capacitors ? &five_percent : nullptr);
      const int threads = run.threads();
      RunTasks(threads, threads, [&](int task) { run.Work(task == 0 ? progress : nullptr); });
      result.yield = run.Result();
      if (result.parts.precision_capacitors) result.five_percent_capacitors = run.VariantResult();
    }
    analysis.blocks[b].mask = std::move(result);
  }
}

}  // namespace

double LongestStepWindow(const Analysis& analysis) {
  double window = 0;
  for (const BlockResult& block : analysis.blocks)
    if (block.step.computed) window = std::max(window, block.step.window_s);
  return window;
}

Analysis Analyze(const CircuitFile& file, const AnalysisOptions& options,
                 const Progress& progress) {
  Analysis analysis = Frame(file, options);
  std::vector<BlockModel> models = BuildModels(file, options.surroundings);
  RefuseOversizedSystems(file, models, options.mode);
  analysis.exact = ExactBlockIndex(file);
  FindReference(file, models, options.mode, analysis);
  if (options.mask) CheckMaskKind(*options.mask, analysis.kind);
  CheckWindowsNearTheCircuit(file, analysis.reference_hz);
  // The trials' stability test is scaled to the circuit's own frequencies.
  analysis.monte_carlo.w_scale = kTwoPi * analysis.reference_hz;
  analysis.has_ideal = file.header.complete();
  if (analysis.has_ideal) {
    IdealCurve ideal = IdealCurveOver(file.header, analysis.frequencies);
    analysis.ideal_db = std::move(ideal.gain_db);
    analysis.ideal_phase_deg = std::move(ideal.phase_deg);
  }

  // The STAT block's yield run shares the threads of the blocks' studies.
  MonteCarloOptions yield_options = analysis.monte_carlo;
  yield_options.threads = options.threads;
  std::optional<YieldRun> yield_run;
  PartsBought stat_parts;
  const MonteCarloOptions five_percent = WithFivePercentCapacitors(yield_options);
  if (file.stat) {
    analysis.stat_block = StatBlock(file);
    stat_parts = PartsBoughtFor(models[analysis.stat_block], yield_options);
    yield_run.emplace(models[analysis.stat_block], file.stat->windows, yield_options,
                      stat_parts.precision_capacitors ? &five_percent : nullptr);
  }
  StudyEachBlock(file, models, options, progress, yield_run ? &*yield_run : nullptr, analysis);
  CompareBlocks(analysis);
  if (file.stat) {
    analysis.stat = CheckStat(file, models, analysis, options.mode, *yield_run);
    analysis.stat->parts = stat_parts;
    if (stat_parts.precision_capacitors)
      analysis.stat->five_percent_capacitors = yield_run->VariantResult();
    // Each part's sensitivity costs solves of the whole block: a block of
    // very many parts would take hours, and is left without them.
    if (models[analysis.stat_block].nominal.size() <= kMostSensitivityParts)
      analysis.stat->sensitivity = StatGainSensitivity(
          file.blocks[analysis.stat_block], models[analysis.stat_block],
          file.stat->windows.front().frequency, analysis.monte_carlo);
    if (progress) progress(yield_options.trials, yield_options.trials);
    if (options.percentile_trials > 0) {
      MonteCarloOptions trials = analysis.monte_carlo;
      trials.trials = options.percentile_trials;
      trials.seed = analysis.monte_carlo.seed + 2;  // trials of their own, as the plotted spread's
      analysis.spread_figures =
          RunSpreadFigures(models[analysis.stat_block], file.stat->windows.front().frequency,
                           analysis.kind, analysis.reference_hz, trials);
    }
  }
  if (options.mask) CheckMask(file, models, options, progress, analysis);
  if (options.plot)
    analysis.plot = StudyPlot(file, models, analysis, options.mode, options.spread_trials,
                              options.threads, progress);
  return analysis;
}

}  // namespace morvane::sim
