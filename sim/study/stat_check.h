// The STAT check: every block's gain in the check's windows at nominal
// values, and the yield of the block it names.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/read/solve_mode.h"
#include "sim/solve/block_model.h"
#include "sim/study/analysis.h"
#include "sim/trials/monte_carlo.h"

namespace morvane::sim {

// The block the check names: the last of that name, else the first.
std::size_t StatBlock(const CircuitFile& file);

// The nominal check of every block, against `analysis.blocks` for their
// stability, and the yield from `yield_run`, done. Throws CircuitError when a
// block cannot be solved, or the yield run's failure.
StatResult CheckStat(const CircuitFile& file, const std::vector<BlockModel>& models,
                     const Analysis& analysis, SolveMode mode, const YieldRun& yield_run);

}  // namespace morvane::sim
