// How far the response spreads over Monte Carlo trials, not only whether a
// window is met: percentiles of the gain at the check frequency, of the
// -3 dB frequency and of the pass-band peaking, with the trials themselves
// for whoever draws them.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/solve/block_model.h"
#include "sim/trials/monte_carlo.h"

namespace morvane::sim {

struct Percentiles {
  double p1 = NAN, p50 = NAN, p99 = NAN;
};

// The p-th percentile (0 < p <= 100) by nearest rank: the smallest value
// with at least p % of them at or below it; NaN values are left out, and
// NaN comes back when nothing is left.
double Percentile(std::vector<double> values, double p);
Percentiles PercentilesOf(const std::vector<double>& values);

struct SpreadFigures {
  int trials = 0;
  std::uint64_t seed = 0;  // of the trials' own random sequence
  int unstable = 0;  // counted, and left out of everything below
  // Per stable trial, in trial order: the gain at the check frequency, the
  // -3 dB frequency (NaN when the sweep never crosses it) and the largest
  // gain over the sweep less the pass-band gain (0 when none is above it).
  std::vector<double> stat_gain_db, cutoff_hz, peaking_db;
  Percentiles stat_gain, cutoff, peaking;
  // Per sweep frequency: the 1st and 99th percentile of the gain.
  std::vector<double> band_low_db, band_high_db;
};

// Draws options.trials trials of the model (seed options.seed). `kind` 'L'
// or 'H' says which side the pass band lies; it is measured as the study
// measures it, at reference_hz x 1e-5 (low-pass) or x 1e5 (x 1e2 with
// op-amp poles).
SpreadFigures RunSpreadFigures(const BlockModel& model, const std::vector<double>& frequencies,
                               double stat_hz, char kind, double reference_hz,
                               const MonteCarloOptions& options);

}  // namespace morvane::sim
