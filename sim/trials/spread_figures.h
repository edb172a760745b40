// How far the response spreads over Monte Carlo trials, not only whether a
// window is met: percentiles of the gain at the check frequency, of the
// -3 dB frequency and of the peaking above the pass band, each measured
// where it lies, beyond the sweep if need be, as the study measures the
// nominal blocks.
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
  // Per stable trial, in trial order: the gain at the check frequency; the
  // -3 dB frequency, NaN where the gain never falls 3 dB below the pass band
  // within ten decades of it (counted in cutoff_not_found, left out of the
  // percentiles); the peaking above the pass band, the largest gain from two
  // decades inside the pass band to an octave past the -3 dB frequency less
  // the pass-band gain, 0 where no gain rises above the pass band.
  std::vector<double> stat_gain_db, cutoff_hz, peaking_db;
  int cutoff_not_found = 0;
  Percentiles stat_gain, cutoff, peaking;
};

// Draws options.trials trials of the model (seed options.seed, one stream,
// trial after trial) and solves each in closed form where the block is the
// designer's, else by the nodal solver. `kind` 'L' or 'H' says which side
// the pass band lies; it is measured as the study measures it, at
// reference_hz x 1e-5 (low-pass) or x 1e5 (x 1e2 with op-amp poles). The
// cost does not depend on the sweep, whose points it never solves.
SpreadFigures RunSpreadFigures(const BlockModel& model, double stat_hz, char kind,
                               double reference_hz, const MonteCarloOptions& options);

}  // namespace morvane::sim
