// The ideal Butterworth response a design aims at.
#pragma once

#include "sim/read/circuit.h"
#include "sim/solve/dense_lu.h"

namespace morvane::sim {

// H(j 2 pi f) of the ideal filter of order 2 x stages with the header's kind,
// cut-off and pass-band gain: a product of second-order factors with the
// exact damping 2 sin((2k - 1) pi / (4 stages)). The header must be complete.
Complex IdealResponse(const DesignHeader& design, double frequency);

}  // namespace morvane::sim
