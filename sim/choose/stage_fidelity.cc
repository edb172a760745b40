/*
 * Measures a stage's part values against its target, first by relative errors and then by gain
 * over frequency. JudgeStage starts from StageErrors and adds the largest deviation GainDeviation
 * finds over the bound's sweep.
 */
#include "sim/choose/stage_fidelity.h"

#include <algorithm>
#include <cmath>

namespace morvane::sim {

StageFidelity StageErrors(const SallenKeyValues& values, const StageTarget& target,
                          const FidelityBound& bound) {
  StageFidelity fidelity;
  fidelity.sweep_db_bound = bound.sweep_db;
  const Quadratic h = StageResponse(values, target.high_pass);
  fidelity.stable = h.b > 0 && h.a > 0;
  // Errors keep their sign: 1010 Hz against 1000 Hz is +0.01. Only the test against the bound
  // takes magnitudes.
  fidelity.f0_error = h.F0() / target.f0 - 1;
  fidelity.q_error = h.Q() / target.q - 1;
  fidelity.gain_error = h.gain / target.gain - 1;
  const double worst = std::max(
      {std::fabs(fidelity.f0_error), std::fabs(fidelity.q_error), std::fabs(fidelity.gain_error)});
  fidelity.within_errors = fidelity.stable && worst <= bound.relative;
  // An infinite deviation keeps an unstable stage from passing for a close one where sweep_db is
  // compared.
  if (!fidelity.stable) fidelity.sweep_db = INFINITY;
  return fidelity;
}

StageFidelity JudgeStage(const SallenKeyValues& values, const StageTarget& target,
                         const FidelityBound& bound) {
  StageFidelity fidelity = StageErrors(values, target, bound);
  if (!fidelity.stable) return fidelity;
  // sweep_db starts at 0 here, so an empty sweep leaves the verdict to the errors alone.
  for (double deviation : GainDeviation(values, target, bound.sweep))
    fidelity.sweep_db = std::max(fidelity.sweep_db, std::fabs(deviation));
  return fidelity;
}

std::vector<double> GainDeviation(const SallenKeyValues& values, const StageTarget& target,
                                  const std::vector<double>& hz) {
  const Quadratic h = StageResponse(values, target.high_pass);
  const Quadratic ideal = TargetResponse(target.f0, target.q, target.gain, target.high_pass);
  std::vector<double> deviation;
  deviation.reserve(hz.size());
  for (double f : hz) deviation.push_back(h.GainDb(f) - ideal.GainDb(f));
  return deviation;
}

}  // namespace morvane::sim
