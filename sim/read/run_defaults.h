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

// The values --optimize may choose parts from: what a designer would build
// (above 100 kΩ resistors are noisy and meet the op-amp's input capacitance
// and bias current).
struct PartRanges {
  double r_low = 1e3, r_high = 100e3;     // ohms
  double c_low = 100e-12, c_high = 1e-6;  // farads
};

// How far --optimize lets R3 || R4 stray from the + input's resistance, as a
// factor, where the exact design balances them; 0: no limit.
inline constexpr double kDefaultBiasBalance = 1.5;

// How far, in dB, --optimize lets a block's RMS output noise rise above that
// of the file's own parts.
inline constexpr double kDefaultNoiseMarginDb = 1;

}  // namespace morvane::sim
