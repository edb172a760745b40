#pragma once

#include "design/filter_spec.h"
#include "platform/console.h"

namespace morvane {

// The four questions of a new design: filter kind, number of stages, total
// gain and cut-off frequency, each asked until its answer passes; K and w
// derived from them.
FilterSpec SpecifyFilter(Console& console, float pi);

// Whether the stage formulas can use this Fc: above 0, with w and 10000 / Fc
// finite and nonzero in single precision.
bool IsUsableCutOff(float fc, float pi);

float StageGain(float gain, int stages);
float AngularFrequency(float fc, float pi);

}  // namespace morvane
