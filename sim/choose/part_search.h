// The choice of one block's standard parts: each stage's faithful choices,
// then the combination of one choice per stage whose gain stays inside the
// check's windows on the most trials, and of those whose count does not
// differ from it by more than chance, the one nearest the exact block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/choose/stage_candidates.h"
#include "sim/read/circuit.h"
#include "sim/solve/sallen_key.h"

namespace morvane::sim {

struct BlockSearch {
  StageSearch stage;
  std::vector<Window> windows;
  std::vector<double> part_tolerance;  // per part of the block, as drawn (0: held)
  std::uint64_t seed = 0;              // of the search's own trials
  int trials = 4000;
};

// How near the exact block a combination is: its largest |gain - exact|
// over the sweep's points the stages were ranked at, its largest impedance
// step from the exact stages (|log10|), its worst balance (|ln| of R3 || R4
// over what it is matched to).
struct Nearness {
  double sweep_db = 0, impedance = 0, balance = 0;
};

struct BlockChoice {
  bool found = false;  // false: `missing_stage` has no faithful choice
  std::vector<StageChoice> stages;
  std::size_t missing_stage = 0;
  StageMiss miss;
  std::vector<int> candidates;  // per stage: the faithful choices weighed
  long long combinations = 0;   // combinations weighed by their estimate
  int counted = 0;              // combinations counted trial by trial
  int search_passed = 0;        // of the search's trials, by the chosen combination
  int best_passed = 0;          // the most any counted combination passed
  int even = 0;                 // counted combinations whose count does not differ from the best
  Nearness nearness;            // of the chosen combination
  // The combination with the most passes, when another was preferred as
  // nearer the exact block (else empty).
  std::vector<StageChoice> best_stages;
};

// Each stage's faithful choices, then the pick. A stage with no faithful
// choice leaves the result not found, with that stage and its nearest miss.
BlockChoice ChooseBlockParts(const Block& block, const std::vector<StageRoles>& roles,
                             const std::vector<StageTarget>& targets, const BlockSearch& search);

}  // namespace morvane::sim
