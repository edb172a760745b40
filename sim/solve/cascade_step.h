// The response of a block of Sallen-Key stages as morvane writes them, with
// flat-gain op-amps, to a unit step at its input, sampled exactly. Each
// stage's closed form H(s) = N(s) / D(s) (FlatGainTerms) is two states; the
// stages in cascade are one linear system x' = A x + B u, y = C x + D u, and
// with u = 1 from t = 0 on, x(t + h) = e^(A h) x(t) + the integral of
// e^(A s) B over one step, from one matrix exponential: no time-step error,
// whatever the poles (repeated ones too).
#pragma once

#include <optional>
#include <vector>

#include "sim/solve/block_model.h"

namespace morvane::sim {

// The output at t = 0+, h, 2h, ... samples x h (samples + 1 values), with
// the block's nominal values; nothing when a section of the block is not
// such a stage or an op-amp is not a flat gain (TransientStepResponse
// takes any block).
std::optional<std::vector<double>> CascadeStepResponse(const BlockModel& model, double step_s,
                                                       int samples);

// For such a block, how fast its slowest natural frequency dies away: the
// least of its stages' decay rates (1/s; the real part of a complex pair,
// else the slower real root), from which its settling can be foreseen.
std::optional<double> CascadeSlowestDecay(const BlockModel& model);

}  // namespace morvane::sim
