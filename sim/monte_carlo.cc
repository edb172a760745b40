/*
 * Estimates how part tolerances spread a block's gain by solving it for many randomly drawn sets
 * of part values. RunYield counts the trials that are stable and keep their gain inside the
 * windows, solving kLanes of them together with TrialSolver and redoing with BlockSolver the lanes
 * it cannot answer exactly. RunSpread instead tracks the lowest and highest gain at each frequency
 * over the stable trials. Both take one random number per part in part order, so with the same
 * model and options a given trial number gets the same values in both.
 */
#include "sim/monte_carlo.h"

#include <algorithm>
#include <cmath>

#include "sim/block_solver.h"
#include "sim/random.h"
#include "sim/trial_solver.h"

namespace morvane::sim {
namespace {

constexpr double kTwoPi = 6.283185307179586476925287;

void Draw(const BlockModel& model, const MonteCarloOptions& options, Random& random, std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A draw for every part keeps the sequence the same whatever is varied.
    double u = random.Symmetric();
    bool varied = model.tolerance[i] > 0 && (!options.resistors_only || model.resistor[i]);
    // With nominal 1000, tolerance 0.05 and u = -0.5 this gives 975.
    values[i] = varied ? model.nominal[i] * (1 + model.tolerance[i] * u) : model.nominal[i];
  }
}

double Decibels(Complex h) { return 20 * std::log10(std::abs(h)); }

// Draw, worked out once per run: the tolerance each part is drawn within,
// 0 for a part held at its nominal value.
std::vector<double> UsedTolerances(const BlockModel& model, const MonteCarloOptions& options) {
  std::vector<double> used(model.nominal.size(), 0);
  for (std::size_t i = 0; i < used.size(); ++i)
    if (model.tolerance[i] > 0 && (!options.resistors_only || model.resistor[i])) used[i] = model.tolerance[i];
  return used;
}

// Tests only clear these flags, so an outcome starts as a pass. An unstable trial has both
// cleared, which keeps it out of the passed count.
struct Outcome {
  bool pass = true, stable = true;
};

// One trial in full: the cascade solved at each window, the stability test
// with the first.
Outcome FullTrial(BlockSolver& solver, const std::vector<Window>& windows, const std::vector<double>& values,
                  double w_scale) {
  Outcome outcome;
  for (std::size_t w = 0; w < windows.size(); ++w) {
    // Near the cut-off the systems are well conditioned: no refinement needed.
    double omega = kTwoPi * windows[w].frequency;
    // An unsolvable system fails the trial but leaves it marked stable, so it adds to neither
    // count.
    if (!solver.Solve(Complex(0, omega), values, false)) {
      outcome.pass = false;
      break;
    }
    double db = Decibels(solver.gain());
    if (w == 0 && !solver.StableAfterSolve(values, omega, w_scale)) {
      outcome.stable = outcome.pass = false;
      break;
    }
    // Written as a negated range so that a NaN gain fails too.
    if (!(db >= windows[w].low_db && db <= windows[w].high_db)) outcome.pass = false;
  }
  return outcome;
}

// A window's limits as squared gain magnitudes, with a margin inside which
// the decibels are worked out after all.
struct Limits {
  double low, high;
  // Decibels are divided by 10 rather than 20 because the limit is compared with the squared
  // magnitude: 20 dB becomes 100, the square of a gain of 10.
  explicit Limits(const Window& window)
      : low(std::pow(10.0, window.low_db / 10)), high(std::pow(10.0, window.high_db / 10)) {}
  bool Inside(Complex gain, const Window& window) const {
    const double margin = 1e-9;
    double size = gain.real() * gain.real() + gain.imag() * gain.imag();
    // Sizes clearly inside or outside are settled without a square root or logarithm. The thin
    // band around a limit, and NaN, fall through to the decibel comparison that FullTrial makes,
    // so both paths judge a borderline gain by the same test.
    if (size > low * (1 + margin) && size < high * (1 - margin)) return true;
    if (size < low * (1 - margin) || size > high * (1 + margin)) return false;
    double db = Decibels(gain);
    return db >= window.low_db && db <= window.high_db;
  }
};

// kLanes trials through the reduced sections at once, with the same
// decisions as FullTrial; lanes the reduction cannot answer exactly are
// marked in `solver` for FullTrial to redo.
void ReducedTrials(TrialSolver& solver, const std::vector<Window>& windows, const std::vector<Limits>& limits,
                   const std::vector<double>& values, double w_scale, Outcome* outcomes) {
  constexpr int L = TrialSolver::kLanes;
  solver.Prepare(values.data());
  bool stable[L], done[L] = {};
  Complex gain[L];
  for (std::size_t w = 0; w < windows.size(); ++w) {
    solver.Gain(kTwoPi * windows[w].frequency, gain);
    if (w == 0) solver.Stable(w_scale, stable);
    for (int l = 0; l < L; ++l) {
      // A lane found unstable at the first window is settled; later windows still compute its gain
      // but ignore it.
      if (done[l]) continue;
      if (w == 0 && !stable[l]) {
        outcomes[l].stable = outcomes[l].pass = false;
        done[l] = true;
        continue;
      }
      if (!limits[w].Inside(gain[l], windows[w])) outcomes[l].pass = false;
    }
  }
}

}  // namespace

// Wilson score interval at 95 % confidence. For 95 passes in 100 trials centre is about 0.933 and
// half about 0.045, giving 0.888 to 0.978.
void WilsonInterval(int passed, int trials, double& low, double& high) {
  if (trials <= 0) {
    low = 0, high = 1;
    return;
  }
  const double z = 1.959963984540054;
  double n = trials, p = passed / n;
  double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  double half = z / (1 + z * z / n) * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
  low = std::max(0.0, centre - half);
  high = std::min(1.0, centre + half);
}

YieldResult RunYield(const BlockModel& model, const std::vector<Window>& windows, const MonteCarloOptions& options,
                     const Progress& progress) {
  constexpr int L = TrialSolver::kLanes;
  BlockSolver solver(model, SolveMode::Sections);
  TrialSolver reduced(model);
  std::vector<Limits> limits(windows.begin(), windows.end());
  Random random(options.seed);
  const std::size_t parts = model.nominal.size();
  // `lanes` holds the batch part by part: the value of part p in lane l sits at p * L + l.
  std::vector<double> values = model.nominal, lanes(parts * L);
  const std::vector<double> used = UsedTolerances(model, options);
  YieldResult result;
  result.trials = options.trials;
  for (int first = 0; first < options.trials; first += L) {
    const int count = std::min(L, options.trials - first);
    // Drawn one trial after another, as Draw does: the sequence does not
    // depend on how many are solved together.
    for (int l = 0; l < L; ++l) {
      if (l < count && progress && (first + l) % 512 == 0) progress(first + l, options.trials);
      for (std::size_t p = 0; p < parts; ++p) {
        // A last batch shorter than L is filled up with nominal values. They take no random
        // numbers and their outcomes are not counted.
        if (l >= count) {
          lanes[p * L + l] = model.nominal[p];
          continue;
        }
        double u = random.Symmetric();
        lanes[p * L + l] = used[p] > 0 ? model.nominal[p] * (1 + used[p] * u) : model.nominal[p];
      }
    }
    Outcome outcomes[L];
    if (reduced.usable()) ReducedTrials(reduced, windows, limits, lanes, options.w_scale, outcomes);
    for (int l = 0; l < count; ++l) {
      // Without a usable reduction each lane takes the full solve; otherwise just the inexact ones
      // do, and their outcome is overwritten.
      if (!reduced.usable() || !reduced.exact(l)) {
        for (std::size_t p = 0; p < parts; ++p) values[p] = lanes[p * L + l];
        outcomes[l] = FullTrial(solver, windows, values, options.w_scale);
      }
      if (!outcomes[l].stable) ++result.unstable;
      if (outcomes[l].pass) ++result.passed;
    }
  }
  if (progress) progress(options.trials, options.trials);
  result.yield = options.trials > 0 ? static_cast<double>(result.passed) / options.trials : 0;
  WilsonInterval(result.passed, result.trials, result.low, result.high);
  return result;
}

Spread RunSpread(const BlockModel& model, const std::vector<double>& frequencies, const MonteCarloOptions& options,
                 const Progress& progress) {
  BlockSolver solver(model, SolveMode::Sections);
  Random random(options.seed);
  std::vector<double> values = model.nominal;
  Spread spread;
  spread.trials = options.trials;
  // NaN marks a frequency with no gain yet, and it stays if no stable trial could be solved there.
  spread.min_db.assign(frequencies.size(), NAN);
  spread.max_db.assign(frequencies.size(), NAN);
  for (int trial = 0; trial < options.trials; ++trial) {
    if (progress && trial % 64 == 0) progress(trial, options.trials);
    Draw(model, options, random, values);
    // The values are already drawn, so skipping an unstable trial does not shift the numbers of
    // the later ones.
    if (!solver.Stable(values, options.w_scale)) {
      ++spread.unstable;
      continue;
    }
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      if (!solver.Solve(Complex(0, kTwoPi * frequencies[i]), values, true)) continue;
      double db = Decibels(solver.gain());
      // The isnan test lets the first gain in, since a comparison with NaN is false.
      if (std::isnan(spread.min_db[i]) || db < spread.min_db[i]) spread.min_db[i] = db;
      if (std::isnan(spread.max_db[i]) || db > spread.max_db[i]) spread.max_db[i] = db;
    }
  }
  if (progress) progress(options.trials, options.trials);
  return spread;
}

}  // namespace morvane::sim
