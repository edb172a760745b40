/*
 * Checks each block's nominal gain against the windows of the STAT check and adds the yield of the
 * block it names. CheckStat gives the named block the full result and the others a pass mark each,
 * then takes the yield, whose trial powers TakeTrialGainSpread turns into percentiles in dB.
 */
#include "sim/study/stat_check.h"

#include <algorithm>
#include <cmath>

#include "sim/read/text_util.h"
#include "sim/solve/response_units.h"
#include "sim/study/block_probe.h"

namespace morvane::sim {
namespace {

// The spread of the gain over the trials already solved, at no cost beyond
// sorting them. Percentiles of |gain|^2 are those of the gain: three
// logarithms, not one per trial.
void TakeTrialGainSpread(StatResult& result) {
  const std::vector<double> powers(result.yield.gain_power.begin(), result.yield.gain_power.end());
  result.trial_gain_db = PercentilesOf(powers);
  for (double* value : {&result.trial_gain_db.p1, &result.trial_gain_db.p50,
                        &result.trial_gain_db.p99})
    *value = 10 * std::log10(*value);
  // A NaN power marks a trial that does not count as stable.
  result.stable_trials = static_cast<int>(
      std::count_if(powers.begin(), powers.end(), [](double power) { return !std::isnan(power); }));
}

}  // namespace

std::size_t StatBlock(const CircuitFile& file) {
  std::size_t found = 0;
  for (std::size_t b = 0; b < file.blocks.size(); ++b)
    if (SameWord(file.blocks[b].name, file.stat->block)) found = b;
  return found;
}

StatResult CheckStat(const CircuitFile& file, const std::vector<BlockModel>& models,
                     const Analysis& analysis, SolveMode mode, const YieldRun& yield_run) {
  const StatCheck& stat = *file.stat;
  StatResult result;
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    BlockProbe probe(file.blocks[b], models[b], mode, file.name);
    // An unstable block fails even with its gain inside every window.
    bool pass = !analysis.blocks[b].unstable;
    std::vector<WindowResult> windows;
    for (const Window& window : stat.windows) {
      double db = Decibels(probe.Gain(window.frequency));
      // The limits themselves pass, and a NaN gain counts as outside.
      bool inside = db >= window.low_db && db <= window.high_db;
      windows.push_back({window, db, inside});
      pass = pass && inside;
    }
    // Where blocks share the name, the last one's figures stay, in line with StatBlock.
    if (SameWord(file.blocks[b].name, stat.block)) {
      result.block = file.blocks[b].name;
      result.nominal = windows;
      result.unstable = analysis.blocks[b].unstable;
      result.pass = pass;
    } else {
      result.other_blocks.emplace_back(file.blocks[b].name, pass);
    }
  }
  result.yield = yield_run.Result();
  // Reads the trial powers from result.yield, so the yield must be stored first.
  TakeTrialGainSpread(result);
  return result;
}

}  // namespace morvane::sim
