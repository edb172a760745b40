#pragma once

namespace morvane::format {

// The decades a positive float can lie in: 10^-45 is below the least
// positive float (2^-149), and the largest float is below 10^39.
inline constexpr int kLowestDecade = -45;
inline constexpr int kHighestDecade = 38;

// The exponent k of the largest power of ten not above x: 10^k <= x < 10^(k+1)
// in exact arithmetic (100 gives 2, the float just below 0.01 gives -3), k in
// kLowestDecade to kHighestDecade. Throws std::domain_error unless x is
// positive and finite.
int DecadeOf(float x);

// The single nearest to 10^k, by which a series entry becomes a standard
// value of that decade. Throws std::out_of_range unless k lies in
// kLowestDecade to kHighestDecade.
float DecadeFactor(int k);

}  // namespace morvane::format
