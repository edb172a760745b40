#pragma once

namespace morvane {

// The exponent k of the largest power of ten not above x: 10^k <= x < 10^(k+1)
// in exact arithmetic (100 gives 2, the float just below 0.01 gives -3).
// x must be positive and finite (a precondition); k lies in -45 to 38.
int DecadeOf(float x);

// The single nearest to 10^k, for k in -45 to 38 (a precondition).
float DecadeFactor(int k);

}  // namespace morvane
