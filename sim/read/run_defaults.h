// What a run does where the command line says nothing, written once for the
// options, the Monte Carlo runs and the part search. --help and the manual
// page say the same in words; a test holds the words to these numbers.
#pragma once

#include <cstdint>

namespace morvane::sim {

inline constexpr int kDefaultTrials = 10000;
inline constexpr std::uint64_t kDefaultSeed = 20240601;
// Kelvin, for every resistor's thermal noise.
inline constexpr double kDefaultTemperatureK = 300;

// The values --optimize may choose parts from.
struct PartRanges {
  double r_low = 1e3, r_high = 1e6;       // ohms
  double c_low = 100e-12, c_high = 1e-6;  // farads
};

}  // namespace morvane::sim
