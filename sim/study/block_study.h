// What is worked out about one block: its stages' fits, its stability, the
// gain and phase over the sweep, its pass band and its -3 dB point.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/read/solve_mode.h"
#include "sim/solve/block_model.h"
#include "sim/study/analysis.h"
#include "sim/study/block_probe.h"

namespace morvane::sim {

// Each "* Stage" span of the model fitted as a second-order section, starting
// the search at w_guess (rad/s).
std::vector<StageResult> FitStages(const BlockModel& model, BlockProbe& probe, double w_guess);

// The block studied over `frame`'s sweep, kind and reference frequency.
// Throws CircuitError when it cannot be solved.
BlockResult StudyBlock(const Block& block, const BlockModel& model, SolveMode mode,
                       const Analysis& frame);

// What else is read off each solve of a sweep, right after it: the solver
// holds the whole block solved at hz.
using SweepPointHook = std::function<void(double hz, BlockSolver& solver)>;

// Gain in dB and phase in degrees at each frequency (appended), from the same
// solves; the phase unwrapped along the frequencies.
void SweepGainAndPhase(const BlockModel& model, BlockProbe& probe,
                       const std::vector<double>& frequencies, std::vector<double>& gain_db,
                       std::vector<double>& phase, const SweepPointHook& each_point = nullptr);

// -d(phase)/d(omega) at each frequency, by a central difference.
std::vector<double> GroupDelay(BlockProbe& probe, const std::vector<double>& frequencies);

}  // namespace morvane::sim
