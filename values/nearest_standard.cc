#include "values/nearest_standard.h"

#include <cmath>

#include "platform/precondition.h"
#include "values/decade.h"

namespace morvane {
namespace {

// The entry of the pair (lower, upper) that the mode picks for mantissa m.
// Every quantity is a float, rounded once when computed.
float PickEntry(float m, float lower, float upper, Rounding mode) {
  if (mode == Rounding::kNextLower) return lower;
  const float a = m - lower;
  const float b = upper - m;
  return a < b ? lower : upper;  // a tie goes up
}

}  // namespace

float NearestStandard(float x, Rounding mode, const format::Series& series) {
  if (x == 0.0f) return 0.0f;
  CheckPrecondition(x > 0.0f && std::isfinite(x), "NearestStandard");
  const float d = DecadeFactor(DecadeOf(x));
  const float m = x / d;
  const int n = series.HighestIndex();
  // A value a hair below a power of ten (the float just below 0.1, the single
  // nearest to 1E+11) can give a mantissa of 10 after rounding. It is taken as
  // the top of the last interval, so a value above 0 never becomes 0.
  if (m >= series(n)) return PickEntry(m, series(n - 1), series(n), mode) * d;
  for (int i = 1; i < n; ++i) {
    if (series(i) <= m && m < series(i + 1)) {
      return PickEntry(m, series(i), series(i + 1), mode) * d;
    }
  }
  return 0.0f;  // below the first entry: not reached for a series from 1
}

}  // namespace morvane
