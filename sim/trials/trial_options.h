// What a Monte Carlo run is asked to do: how many trials from which seed,
// which parts move and how they are bought, on how many threads.
#pragma once

#include <cstdint>

#include "sim/read/run_defaults.h"

namespace morvane::sim {

// How a part's value spreads within its tolerance.
enum class Distribution {
  kUniform,  // evenly over the whole band
  kNormal,   // sigma a third of the tolerance, cut at the tolerance: a maker's sorted parts
};

struct MonteCarloOptions {
  int trials = kDefaultTrials;
  std::uint64_t seed = kDefaultSeed;
  bool resistors_only = false;  // --vary resistors
  // The tolerances the parts are bought with, as fractions, for every
  // resistor or capacitor of a block with tagged parts; below 0: as tagged.
  double resistor_tolerance = -1;
  double capacitor_tolerance = -1;
  Distribution distribution = Distribution::kUniform;
  double w_scale = 1;  // rad/s near the circuit's own frequencies, for the stability test
  int threads = 0;  // for the yield; 0: the machine's cores. The result is the same for any number
  // The closed form's x86-64 base code even where its AVX2 code runs (for
  // the tests): the same result.
  bool base_code = false;
  // Keep each trial's verdict (YieldResult::passes), for comparing two
  // choices of parts on the same trials.
  bool keep_passes = false;
};

}  // namespace morvane::sim
