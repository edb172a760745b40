// The gain-bandwidth an op-amp must have for a stage, or a whole block, to
// keep the response the flat-gain op-amp gives, found by simulation.
#pragma once

#include <vector>

#include "sim/solve/block_model.h"

namespace morvane::sim {

// Hz; NaN where no gain-bandwidth up to 1e15 Hz is enough.
struct GbwNeed {
  double block_hz = 0;           // every op-amp of the block at once
  std::vector<double> stage_hz;  // per stage span, its own op-amps only; NaN without clear ends
};

// The largest |gain with single-pole op-amps of `gbw` Hz - gain with the
// file's flat gains| in dB over `frequencies`: of the block when stage < 0,
// else of that stage's own transfer function with only its op-amps changed.
// Input capacitance and the surroundings stay as the model has them.
double GbwError(const BlockModel& model, const std::vector<double>& frequencies, int stage,
                double gbw);

// The smallest gain-bandwidth whose error stays within error_db, by
// bisection in log GBW to 1e-4 relative; per stage and for the block.
GbwNeed FindGbwNeed(const BlockModel& model, const std::vector<double>& frequencies,
                    double error_db);

}  // namespace morvane::sim
