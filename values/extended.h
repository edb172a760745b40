#pragma once

#include <limits>

namespace morvane {

// The precision of every intermediate result: a 64-bit mantissa, rounded to
// nearest. Stored values are float; an expression is widened to Extended,
// evaluated, and rounded once when stored.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the designs are bit-exact only with a 64-bit extended mantissa");

}  // namespace morvane
