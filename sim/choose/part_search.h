// The choice of one block's standard parts: each stage's faithful choices,
// then the combination of one choice per stage whose gain stays inside the
// check's windows on the most trials, and of those whose count does not
// differ from it by more than chance, the one nearest the exact block.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/choose/stage_candidates.h"
#include "sim/read/circuit.h"
#include "sim/solve/sallen_key.h"
#include "sim/trials/trial_options.h"

namespace morvane::sim {

struct BlockSearch {
  StageSearch stage;
  // Where the block's gain must lie on a trial that passes: the STAT
  // windows, or the mask's judged points (a stop-band point with no lower
  // limit, -infinity).
  std::vector<Window> windows;
  std::vector<double> part_tolerance;  // per part of the block, as drawn (0: held)
  Distribution distribution = Distribution::kUniform;
  std::uint64_t seed = 0;  // of the search's own trials
  int trials = 4000;
  // How far a combination's RMS output noise rises above the file's parts',
  // in dB (NaN where it cannot be worked out), and how far it may; empty:
  // the noise is not weighed.
  std::function<double(const std::vector<StageChoice>&)> noise_rise_db;
  double noise_margin_db = INFINITY;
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
  // The noise: the chosen combination's rise over the file's parts (NaN
  // where not weighed), and the counted combinations passed over as louder
  // than the margin allows.
  double noise_rise_db = NAN;
  int noise_passed_over = 0;
  // No counted combination keeps within the noise margin (`found` false):
  // the least margin that would give one, rounded up to 0.1 dB, and what
  // the search would then choose, its passes and its rise.
  bool noise_limited = false;
  double relaxed_margin_db = NAN;
  std::vector<StageChoice> relaxed_stages;
  int relaxed_passed = 0;
  double relaxed_rise_db = NAN;
};

// Each stage's faithful choices, then the pick, of the combinations within
// the noise margin. A stage with no faithful choice leaves the result not
// found, with that stage and its nearest miss; so does a noise margin that
// no counted combination keeps (noise_limited).
BlockChoice ChooseBlockParts(const Block& block, const std::vector<StageRoles>& roles,
                             const std::vector<StageTarget>& targets, const BlockSearch& search);

}  // namespace morvane::sim
