// The choice of one block's standard parts: each stage's faithful choices,
// then the combination of one choice per stage whose gain stays inside the
// check's windows on the most trials.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/choose/stage_candidates.h"
#include "sim/read/circuit.h"
#include "sim/solve/sallen_key.h"

namespace morvane::sim {

struct BlockSearch {
  StageSearch stage;  // frequencies and tolerances filled in by ChooseBlockParts
  std::vector<Window> windows;
  std::vector<double> part_tolerance;  // per part of the block, as drawn (0: held)
  std::uint64_t seed = 0;              // of the search's own trials
  int trials = 4000;
};

struct BlockChoice {
  std::vector<StageChoice> stages;
  std::vector<int> candidates;  // per stage: the faithful choices weighed
  long long combinations = 0;   // combinations weighed by their estimate
  int counted = 0;              // combinations counted trial by trial
  int search_passed = 0;        // of the search's trials, by the chosen combination
};

// Throws CircuitError naming the block and the stage, with the nearest miss,
// when a stage has no faithful choice in range.
BlockChoice ChooseBlockParts(const Block& block, const std::vector<StageRoles>& roles,
                             const std::vector<StageTarget>& targets, const BlockSearch& search,
                             const std::string& file_name);

}  // namespace morvane::sim
