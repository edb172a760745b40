// A run's trials drawn here from the options alone, one trial after another,
// as the tests' independent counts need them: what the program's chunked
// draws, four trials side by side, must reproduce value for value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/solve/block_model.h"
#include "sim/trials/chunked_trials.h"
#include "sim/trials/part_draws.h"
#include "sim/trials/random.h"
#include "sim/trials/trial_options.h"

namespace morvane::sim::testing {

// The tolerance a trial draws part i within, worked out here from the
// options: the run's own tolerances for the resistors and capacitors of a
// tagged block, else the tag; held capacitors with --vary resistors.
inline double BoughtTolerance(const BlockModel& model, const MonteCarloOptions& options,
                              std::size_t i) {
  const bool tagged =
      std::any_of(model.tolerance.begin(), model.tolerance.end(), [](double t) { return t > 0; });
  double t = model.tolerance[i];
  if (tagged && model.resistor[i] && options.resistor_tolerance >= 0)
    t = options.resistor_tolerance;
  if (tagged && model.capacitor[i] && options.capacitor_tolerance >= 0)
    t = options.capacitor_tolerance;
  if (options.resistors_only && !model.resistor[i]) t = 0;
  return t;
}

class IndependentDraws {
 public:
  IndependentDraws(const BlockModel& model, const MonteCarloOptions& options)
      : model_(model), options_(options), values_(model.nominal) {}

  // The values of trial `trial`; trials are taken in order from 0, each
  // chunk of the run from its own stream.
  const std::vector<double>& Trial(int trial) {
    if (trial % kYieldChunkTrials == 0)
      random_ =
          Random::ForStream(options_.seed, static_cast<std::uint64_t>(trial / kYieldChunkTrials));
    for (std::size_t i = 0; i < values_.size(); ++i) {
      double u = random_.Symmetric();
      if (options_.distribution == Distribution::kNormal) u = TruncatedNormalQuantile(u) / 3;
      const double t = BoughtTolerance(model_, options_, i);
      values_[i] = t > 0 ? model_.nominal[i] * (1 + t * u) : model_.nominal[i];
    }
    return values_;
  }

 private:
  const BlockModel& model_;
  const MonteCarloOptions& options_;
  std::vector<double> values_;
  Random random_{0};
};

}  // namespace morvane::sim::testing
