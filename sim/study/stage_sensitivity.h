// How each stage's f0, Q and gain move with each of its parts: the
// normalised sensitivities d ln y / d ln x, exact from the solved circuit.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/stage_fit.h"

namespace morvane::sim {

struct PartFigures {
  int line = 0;
  bool resistor = true;
  double f0 = 0, q = 0, gain = 0;  // d ln y / d ln x
  std::string designator;          // "R1.3"; "" where the part has none
};

// For every resistor and capacitor of stage `stage`, fitted as `fit` says:
// the stage's own transfer function is bilinear in one part's value, so
// three solves at each fit point give its derivative exactly, and the fit's
// coefficients follow (SecondOrderSensitivity). Empty when the stage has
// no clear ends or no fit. `designators` are the block's (Designators).
std::vector<PartFigures> StageSensitivities(const Block& block, const BlockModel& model,
                                            std::size_t stage, const SecondOrder& fit,
                                            BlockSolver& solver,
                                            const std::vector<std::string>& designators);

}  // namespace morvane::sim
