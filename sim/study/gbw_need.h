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

// The gain-bandwidth from which every faster op-amp keeps the error within
// error_db: a scan upward in log GBW until the error has stayed within it
// for two decades, then a bisection of the last crossing to 1e-4 relative;
// per stage and for the block. (The error need not fall steadily with the
// GBW: it can dip within the bound well below the need.)
GbwNeed FindGbwNeed(const BlockModel& model, const std::vector<double>& frequencies,
                    double error_db);

}  // namespace morvane::sim
