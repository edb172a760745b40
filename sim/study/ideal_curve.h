// The ideal Butterworth response a design aims at, and its curve over a sweep.
#pragma once

#include <vector>

#include "sim/read/circuit.h"
#include "sim/solve/dense_lu.h"

namespace morvane::sim {

// H(j 2 pi f) of the ideal filter of order 2 x stages with the header's kind,
// cut-off and pass-band gain: a product of second-order factors with the
// exact damping 2 sin((2k - 1) pi / (4 stages)). The header must be complete.
Complex IdealResponse(const DesignHeader& design, double frequency);

// Its phase in degrees, as the blocks' is taken: the sum of its factors'
// phases, each within half a turn.
double IdealPhaseDegrees(const DesignHeader& design, double frequency);

struct IdealCurve {
  std::vector<double> gain_db, phase_deg;  // at each frequency of the sweep
};
IdealCurve IdealCurveOver(const DesignHeader& design, const std::vector<double>& frequencies);

}  // namespace morvane::sim
