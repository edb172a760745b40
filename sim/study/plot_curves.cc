#include "sim/study/plot_curves.h"

#include <algorithm>
#include <cmath>

#include "sim/study/block_probe.h"
#include "sim/study/block_study.h"
#include "sim/study/ideal_curve.h"

namespace morvane::sim {
namespace {

std::vector<double> LogSpaced(double low, double high, int count) {
  std::vector<double> hz;
  const double step = std::log(high / low) / (count - 1);
  for (int i = 0; i < count; ++i) hz.push_back(i + 1 == count ? high : low * std::exp(step * i));
  return hz;
}

}  // namespace

FrequencyRange PassBandDetail(char kind, double fc) {
  return kind == 'H' ? FrequencyRange{fc / 2, fc * 10} : FrequencyRange{fc / 10, fc * 2};
}

PlotCurves StudyPlot(const CircuitFile& file, const std::vector<BlockModel>& models,
                     const Analysis& analysis, SolveMode mode, int spread_trials,
                     const Progress& progress) {
  PlotCurves plot;
  plot.sweep = {analysis.frequencies.front(), analysis.frequencies.back()};
  if (plot.sweep.high_hz <= plot.sweep.low_hz)
    plot.sweep = {plot.sweep.low_hz / 10, plot.sweep.low_hz * 10};
  plot.detail = PassBandDetail(analysis.kind, analysis.reference_hz);
  plot.hz = LogSpaced(std::min(plot.sweep.low_hz, plot.detail.low_hz),
                      std::max(plot.sweep.high_hz, plot.detail.high_hz), kPlotPoints);
  plot.block_db.resize(file.blocks.size());
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    if (analysis.blocks[b].unstable) continue;
    BlockProbe probe(file.blocks[b], models[b], mode, file.name);
    std::vector<double> phase;
    SweepGainAndPhase(models[b], probe, plot.hz, plot.block_db[b], phase);
    if (b != analysis.exact) continue;
    plot.exact_phase_deg = std::move(phase);
    plot.exact_group_delay_s = GroupDelay(probe, plot.hz);
  }
  if (analysis.has_ideal) plot.ideal_db = IdealCurveOver(file.header, plot.hz).gain_db;
  if (analysis.stat && spread_trials > 0) {
    MonteCarloOptions options = analysis.monte_carlo;
    options.trials = spread_trials;
    options.seed = analysis.monte_carlo.seed + 1;  // its own trials, not a replay of the yield run
    plot.spread = RunSpread(models[analysis.stat_block], plot.hz, options, progress);
  }
  return plot;
}

}  // namespace morvane::sim
