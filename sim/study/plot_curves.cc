/*
 * Works out the curves the plot draws for an analysed circuit. StudyPlot first fixes one frequency
 * grid wide enough for both the sweep and the pass-band detail, then evaluates gain, noise, phase,
 * delay, ideal curve and spread on it, so an index means the same frequency in each of them. Step
 * responses have a time axis of their own, filled by StudySteps. Models and analysis entries must
 * be in the order of the file's blocks, and the analysis must hold at least one frequency.
 */
#include "sim/study/plot_curves.h"

#include <algorithm>
#include <cmath>

#include "sim/study/block_noise.h"
#include "sim/study/block_probe.h"
#include "sim/study/block_study.h"
#include "sim/study/ideal_curve.h"
#include "sim/study/step_response.h"
#include "sim/trials/parallel_tasks.h"

namespace morvane::sim {
namespace {

// Points an equal ratio apart, so count must be at least 2. From 1 to 100 with count 3 the step is
// ln(100) / 2, giving 1, 10 and 100. The last point is `high` itself, free of the rounding of exp
// and log.
std::vector<double> LogSpaced(double low, double high, int count) {
  std::vector<double> hz;
  const double step = std::log(high / low) / (count - 1);
  for (int i = 0; i < count; ++i) hz.push_back(i + 1 == count ? high : low * std::exp(step * i));
  return hz;
}

// The spread in slices of the frequencies, one per thread: every slice draws
// the same trials, so the result is the same for any number of threads.
Spread ParallelSpread(const BlockModel& model, const std::vector<double>& hz,
                      const MonteCarloOptions& options, int threads, const Progress& progress) {
  const int slices = ThreadCount(threads);
  std::vector<Spread> parts(static_cast<std::size_t>(slices));
  RunTasks(slices, slices, [&](int slice) {
    // Multiplying before dividing makes each slice end where the next begins, with no point lost
    // or doubled: 300 points in 7 slices are cut at 0, 42, 85, 128 and so on to 300. With more
    // slices than points some are empty.
    const std::size_t begin = hz.size() * static_cast<std::size_t>(slice) / slices;
    const std::size_t end = hz.size() * static_cast<std::size_t>(slice + 1) / slices;
    const std::vector<double> part(hz.begin() + static_cast<std::ptrdiff_t>(begin),
                                   hz.begin() + static_cast<std::ptrdiff_t>(end));
    // Only the calling thread reports progress.
    parts[static_cast<std::size_t>(slice)] =
        RunSpread(model, part, options, slice == 0 ? progress : nullptr);
  });
  // The fields other than the two bounds are taken from the first slice. The bounds are joined in
  // slice order, which keeps them in step with hz.
  Spread spread = parts.front();
  spread.low_db.clear();
  spread.high_db.clear();
  for (const Spread& part : parts) {
    spread.low_db.insert(spread.low_db.end(), part.low_db.begin(), part.low_db.end());
    spread.high_db.insert(spread.high_db.end(), part.high_db.begin(), part.high_db.end());
  }
  return spread;
}

// Every stable block's step response over the longest of their windows,
// so the curves share one time axis.
void StudySteps(const std::vector<BlockModel>& models, const Analysis& analysis, PlotCurves& plot) {
  const double window = LongestStepWindow(analysis);
  // Sized before the early return, so each block has an entry, empty where it has no step
  // response.
  plot.step_output.resize(models.size());
  if (!(window > 0)) return;
  const double h = window / kStepCurveIntervals;
  for (int i = 0; i <= kStepCurveIntervals; ++i) plot.step_time_s.push_back(i * h);
  for (std::size_t b = 0; b < models.size(); ++b) {
    if (!analysis.blocks[b].step.computed) continue;
    bool closed_form = false;
    plot.step_output[b] = StepSamples(models[b], h, kStepCurveIntervals, closed_form);
  }
}

}  // namespace

// Any kind other than 'H' gets the low-pass range: for fc = 1000 that is 100 to 2000, against 500
// to 10000 for 'H'.
FrequencyRange PassBandDetail(char kind, double fc) {
  return kind == 'H' ? FrequencyRange{fc / 2, fc * 10} : FrequencyRange{fc / 10, fc * 2};
}

PlotCurves StudyPlot(const CircuitFile& file, const std::vector<BlockModel>& models,
                     const Analysis& analysis, SolveMode mode, int spread_trials, int threads,
                     const Progress& progress) {
  PlotCurves plot;
  plot.sweep = {analysis.frequencies.front(), analysis.frequencies.back()};
  // A sweep of a single frequency has no width to draw, so it is opened a decade each way: 1000 Hz
  // becomes 100 to 10000.
  if (plot.sweep.high_hz <= plot.sweep.low_hz)
    plot.sweep = {plot.sweep.low_hz / 10, plot.sweep.low_hz * 10};
  plot.detail = PassBandDetail(analysis.kind, analysis.reference_hz);
  plot.hz = LogSpaced(std::min(plot.sweep.low_hz, plot.detail.low_hz),
                      std::max(plot.sweep.high_hz, plot.detail.high_hz), kPlotPoints);
  plot.block_db.resize(file.blocks.size());
  plot.noise_v_per_rthz.resize(file.blocks.size());
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    // An unstable block keeps its place with empty curves, so later blocks do not shift.
    if (analysis.blocks[b].unstable) continue;
    BlockProbe probe(file.blocks[b], models[b], mode, file.name);
    std::vector<double> phase, power;
    const NoiseSources noise(models[b], analysis.temperature_k);
    plot.opamp_noise = plot.opamp_noise || noise.opamp_noise();
    SweepGainAndPhase(models[b], probe, plot.hz, plot.block_db[b], phase,
                      [&](double hz, BlockSolver& solver) {
                        noise.Densities(solver, hz, models[b].nominal, power);
                        // Powers add where amplitudes do not: 9 and 16 give the root of 25, which
                        // is 5, not 3 + 4.
                        double total = 0;
                        for (double p : power) total += p;
                        plot.noise_v_per_rthz[b].push_back(std::sqrt(total));
                      });
    // Phase and group delay are kept for one block only; they stay empty if that block was skipped
    // as unstable.
    if (b != analysis.exact) continue;
    plot.exact_phase_deg = std::move(phase);
    plot.exact_group_delay_s = GroupDelay(probe, plot.hz);
  }
  if (analysis.has_ideal) plot.ideal_db = IdealCurveOver(file.header, plot.hz).gain_db;
  StudySteps(models, analysis, plot);
  if (analysis.stat && spread_trials > 0) {
    MonteCarloOptions options = analysis.monte_carlo;
    options.trials = spread_trials;
    options.seed = analysis.monte_carlo.seed + 1;  // its own trials, not a replay of the yield run
    plot.spread = ParallelSpread(models[analysis.stat_block], plot.hz, options, threads, progress);
    // The same trials at the check frequency, for the histogram.
    if (!analysis.stat->nominal.empty()) {
      plot.stat_hz = analysis.stat->nominal.front().window.frequency;
      const SpreadGains gains =
          RunSpreadGains(models[analysis.stat_block], {plot.stat_hz}, options, nullptr);
      // One frequency was asked for, so the first row holds all the trials. Those without a finite
      // gain are dropped, and the histogram may count fewer than were run.
      for (double db : gains.db.front())
        if (std::isfinite(db)) plot.stat_gain_db.push_back(db);
    }
  }
  return plot;
}

}  // namespace morvane::sim
