// How faithfully one Sallen-Key stage's values realise the exact stage it
// stands for: its f0, Q and gain errors with an ideal op-amp, and how far its
// gain strays from the exact stage's over the file's sweep. The same test
// judges a candidate and the file's own parts.
#pragma once

#include <vector>

#include "sim/solve/sallen_key.h"

namespace morvane::sim {

// What the exact block's stage does, worked out with the same ideal op-amp
// as the candidates, so the op-amp's finite gain cancels between them.
struct StageTarget {
  double f0 = 0, q = 0, gain = 1;
  bool high_pass = false;
  double impedance = 0;  // sqrt(R1 R2) of the exact stage, ohms: its impedance level
};

// The bound a stage is held to: f0, Q and gain each within `relative` of
// the target's, and the gain within `sweep_db` of the target's at every
// frequency of `sweep`.
struct FidelityBound {
  double relative = 0;
  double sweep_db = 0;
  std::vector<double> sweep;  // Hz
};

struct StageFidelity {
  double f0_error = 0, q_error = 0, gain_error = 0;  // relative
  double sweep_db = 0;  // largest |gain - target's| over the sweep; infinite when unstable
  double sweep_db_bound = 0;
  bool stable = false;
  bool within_errors = false;  // f0, Q and gain within the relative bound
  bool faithful() const { return within_errors && sweep_db <= sweep_db_bound; }
};

// The errors alone, without the sweep (sweep_db left 0, faithful() then
// judging the errors only).
StageFidelity StageErrors(const SallenKeyValues& values, const StageTarget& target,
                          const FidelityBound& bound);

// The errors and the largest deviation over the sweep.
StageFidelity JudgeStage(const SallenKeyValues& values, const StageTarget& target,
                         const FidelityBound& bound);

// The stage's gain less the target's, in dB, at each of `hz`.
std::vector<double> GainDeviation(const SallenKeyValues& values, const StageTarget& target,
                                  const std::vector<double>& hz);

}  // namespace morvane::sim
