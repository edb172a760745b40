#pragma once

#include "format/series.h"

namespace morvane {

enum class Rounding { kNearest, kNextLower };

// Maps x (>= 0) onto the series, scaled to x's decade: the nearer of the two
// entries around x's mantissa (a tie goes up), or the lower one. 0 gives 0,
// and any x > 0 gives a value > 0: a mantissa that rounds to 10 counts as the
// top of the last interval. x must be 0 or more and finite (a precondition).
float NearestStandard(float x, Rounding mode, const format::Series& series);

}  // namespace morvane
