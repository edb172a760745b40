/*
 * Judges each block at nominal values against the same windows, then adds the finished yield run's
 * totals. The file must hold a STAT check, and `models` and `analysis.blocks` must run parallel to
 * its blocks, as one index serves all three.
 */
#include "sim/study/stat_check.h"

#include "sim/read/text_util.h"
#include "sim/solve/response_units.h"
#include "sim/study/block_probe.h"

namespace morvane::sim {

std::size_t StatBlock(const CircuitFile& file) {
  std::size_t found = 0;
  // No early exit, so a later block of the same name replaces an earlier one.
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
    bool pass = !analysis.blocks[b].unstable;
    std::vector<WindowResult> windows;
    for (const Window& window : stat.windows) {
      double db = Decibels(probe.Gain(window.frequency));
      // Both limits are inclusive, and a NaN gain counts as outside.
      bool inside = db >= window.low_db && db <= window.high_db;
      windows.push_back({window, db, inside});
      // The loop carries on after a miss, so every window's gain is still recorded.
      pass = pass && inside;
    }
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
  return result;
}

}  // namespace morvane::sim
