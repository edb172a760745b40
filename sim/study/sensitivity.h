// Which part moves a stage: the normalised sensitivities of each stage's
// f0, Q and gain to each of its parts, taken exactly from the solved circuit.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/solve/block_model.h"
#include "sim/solve/stage_fit.h"

namespace morvane::sim {

// d ln y / d ln x of one stage's figures to one part.
struct StagePartSensitivity {
  std::size_t part = 0;  // index into the block's parts
  double f0 = 0, q = 0, gain = 0;
};

struct StageSensitivity {
  bool known = false;  // the stage was fitted, stable, and its ends are clear
  std::vector<StagePartSensitivity> parts;  // the stage's own parts, in file order
};

struct BlockSensitivity {
  std::vector<StageSensitivity> stages;  // per stage span
};

// The stages' sensitivities around the block's nominal values; `stages` are
// the block's fits, whose f0 places the three sample points of each.
BlockSensitivity Sensitivities(const BlockModel& model, const std::vector<SecondOrder>& stages);

}  // namespace morvane::sim
