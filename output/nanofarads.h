#pragma once

#include "values/extended.h"

namespace morvane {

// A stored capacitance (farads) as shown and written: times the single 1E+9,
// rounded to single.
inline float Nanofarads(float farads) { return static_cast<float>(Extended{farads} * 1e9f); }

}  // namespace morvane
