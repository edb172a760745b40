#include "sim/monte_carlo.h"

#include <cmath>

#include "sim/block_solver.h"
#include "sim/random.h"

namespace morvane::sim {
namespace {

constexpr double kTwoPi = 6.283185307179586476925287;

void Draw(const BlockModel& model, const MonteCarloOptions& options, Random& random, std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A draw for every part keeps the sequence the same whatever is varied.
    double u = random.Symmetric();
    bool varied = model.tolerance[i] > 0 && (!options.resistors_only || model.resistor[i]);
    values[i] = varied ? model.nominal[i] * (1 + model.tolerance[i] * u) : model.nominal[i];
  }
}

double Decibels(Complex h) { return 20 * std::log10(std::abs(h)); }

}  // namespace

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
  BlockSolver solver(model, SolveMode::Sections);
  Random random(options.seed);
  std::vector<double> values = model.nominal;
  YieldResult result;
  result.trials = options.trials;
  for (int trial = 0; trial < options.trials; ++trial) {
    if (progress && trial % 512 == 0) progress(trial, options.trials);
    Draw(model, options, random, values);
    bool pass = true, stable = true;
    for (std::size_t w = 0; w < windows.size(); ++w) {
      // Near the cut-off the systems are well conditioned: no refinement needed.
      double omega = kTwoPi * windows[w].frequency;
      if (!solver.Solve(Complex(0, omega), values, false)) {
        pass = false;
        break;
      }
      double db = Decibels(solver.gain());
      if (w == 0 && !solver.StableAfterSolve(values, omega, options.w_scale)) {
        stable = pass = false;
        break;
      }
      if (!(db >= windows[w].low_db && db <= windows[w].high_db)) pass = false;
    }
    if (!stable) ++result.unstable;
    if (pass) ++result.passed;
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
  spread.min_db.assign(frequencies.size(), NAN);
  spread.max_db.assign(frequencies.size(), NAN);
  for (int trial = 0; trial < options.trials; ++trial) {
    if (progress && trial % 64 == 0) progress(trial, options.trials);
    Draw(model, options, random, values);
    if (!solver.Stable(values, options.w_scale)) {
      ++spread.unstable;
      continue;
    }
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      if (!solver.Solve(Complex(0, kTwoPi * frequencies[i]), values, true)) continue;
      double db = Decibels(solver.gain());
      if (std::isnan(spread.min_db[i]) || db < spread.min_db[i]) spread.min_db[i] = db;
      if (std::isnan(spread.max_db[i]) || db > spread.max_db[i]) spread.max_db[i] = db;
    }
  }
  if (progress) progress(options.trials, options.trials);
  return spread;
}

}  // namespace morvane::sim
