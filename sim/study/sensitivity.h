// Which part matters: the normalised sensitivities of each stage's f0, Q and
// gain, and of the gain at the STAT frequency, taken exactly from the solved
// circuit; and the share of that gain's variance each part carries.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim/solve/block_model.h"
#include "sim/solve/stage_fit.h"

namespace morvane::sim {

// d ln y / d ln x of one stage's figures to one part.
struct PartSensitivity {
  std::size_t part = 0;  // index into the block's parts
  double f0 = 0, q = 0, gain = 0;
};

struct StageSensitivity {
  bool known = false;                  // the stage was fitted, stable, and its ends are clear
  std::vector<PartSensitivity> parts;  // the stage's own parts, in file order
};

// One part's weight in the STAT gain.
struct GainShare {
  std::size_t part = 0;
  double db_per_percent = 0;  // d(gain dB) / d(value %)
  double share = 0;           // of the first-order variance; 0 for an untagged part
};

struct BlockSensitivity {
  std::vector<StageSensitivity> stages;  // per stage span
  bool has_stat = false;
  double stat_hz = 0;
  std::vector<GainShare> stat;  // every part of the block, in file order
  double sigma_db = 0;          // first-order standard deviation of the STAT gain
};

// The block's sensitivities around its nominal values. `stages` are the
// block's fits (their f0 places the sample points); stat_hz <= 0 leaves out
// the STAT gain. `tolerance` is what each part is drawn within (0: held).
BlockSensitivity Sensitivities(const BlockModel& model, const std::vector<SecondOrder>& stages,
                               double stat_hz, const std::vector<double>& tolerance);

// First-order variance of a uniform spread within +-t: t^2 / 3.
double UniformVariance(double tolerance);

}  // namespace morvane::sim
