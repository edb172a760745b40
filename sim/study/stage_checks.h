// What an engineer should be told plainly about each stage: parts that are
// impractical to build with, a Q that hangs on the gain, and how far the
// stage lies from the Butterworth factor it stands for.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"
#include "sim/study/analysis.h"

namespace morvane::sim {

// Below this a resistor loads the op-amp; above the next, bias current and
// noise bite; below the last a capacitor competes with the op-amp's input
// capacitance and the board's.
constexpr double kFewestOhms = 1e3, kMostOhms = 1e6, kFewestFarads = 100e-12;
// A stage whose Q moves ten times faster than its gain K is hard to build.
constexpr double kMostQSensitivity = 10;

// d ln Q / d ln K of the stage, by a central difference of the fitted Q and
// gain as its gain-setting resistor (the one from the op-amp's inverting
// input to its output) moves, each fitted once at w_at (rad/s), best the
// stage's own f0; NaN when it has none (a follower) or a fit fails.
// `solver` is the model's, its voltages left as the last fit solves them.
double QSensitivityToGain(const Block& block, const BlockModel& model, std::size_t stage,
                          double w_at, BlockSolver& solver);

// The flags of stage `stage` of the block, given its figures; each part
// named by its designator (the block's, from Designators) and its line.
std::vector<std::string> StageFlags(const Block& block, const BlockModel& model, std::size_t stage,
                                    const StageResult& result,
                                    const std::vector<std::string>& designators);

// Sets each stage's Butterworth target and its errors against it. Stages are
// paired with the factors of 2 x header.stages-th order by rank of Q, so the
// design's own stage order does not matter.
void CompareWithButterworth(const DesignHeader& header, std::vector<StageResult>& stages);

}  // namespace morvane::sim
