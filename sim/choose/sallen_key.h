// The Sallen-Key stage as the designer writes it: which parts of a block's
// stage play which role, and the stage's transfer function worked out from
// its six values with an ideal op-amp.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"

namespace morvane::sim {

// Low-pass: r1 from the stage input, r2 on to the non-inverting input, c1
// from there to ground, c2 from the output back between r1 and r2.
// High-pass: c1 from the stage input, c2 on to the non-inverting input, r1
// from there to ground, r2 from the output back between c1 and c2.
// Both: r3 from the inverting input to ground, r4 from the output to it, so
// the gain is 1 + r4 / r3; a unity-gain stage has neither (r3 open, r4 a short).
struct StageRoles {
  std::string title;
  bool high_pass = false;
  int r1 = -1, r2 = -1, c1 = -1, c2 = -1;  // indexes into the block's parts
  int r3 = -1, r4 = -1;                    // -1 both for a unity-gain stage
  bool unity() const { return r3 < 0; }
};

// The stages of a block in order. Throws CircuitError naming the block and the
// stage when a stage is not one of the two forms above.
std::vector<StageRoles> RecogniseStages(const Block& block, const std::string& file_name);

// One stage's values in ohms and farads; r3 and r4 unused when unity.
struct StageValues {
  double r1 = 0, r2 = 0, r3 = 0, r4 = 0, c1 = 0, c2 = 0;
  bool unity = true;
  double Gain() const { return unity ? 1.0 : 1.0 + r4 / r3; }
};

StageValues ValuesOf(const StageRoles& roles, const std::vector<double>& part_values);

// H(s) = K / (1 + b s + a s^2) for low-pass, K a s^2 / (1 + b s + a s^2)
// for high-pass.
struct Quadratic {
  double a = 0, b = 0, gain = 1;
  bool high_pass = false;
  double F0() const;  // Hz
  double Q() const;   // negative when the damping is
  // 20 log10 |H(j 2 pi hz)|; NaN when the stage is unstable (b <= 0).
  double GainDb(double hz) const;
};

Quadratic StageResponse(const StageValues& values, bool high_pass);

// The target itself as a Quadratic.
Quadratic TargetResponse(double f0, double q, double gain, bool high_pass);

// The resistor pairs (r1, r2) that give f0 and Q with these capacitors and
// gain: the positive roots of one quadratic, none when the capacitors cannot.
std::vector<std::pair<double, double>> SolveResistors(double f0, double q, double gain, double c1,
                                                      double c2, bool high_pass);

}  // namespace morvane::sim
