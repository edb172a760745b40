// The Sallen-Key stage as morvane writes it (output/block_writer.cc): the
// role of each of its parts, the one rule that recognises a stage from its
// parts, and its transfer function, with an ideal op-amp (f0, Q and K, as
// the optimizer aims and chooses by) and with the op-amp's flat gain A (the
// closed form the Monte Carlo trials solve it by).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/solve/block_model.h"

namespace morvane::sim {

// The parts by position and node, named as the designer's listing names
// them. With x the stage input, a the junction, b the non-inverting input,
// d the output and m the inverting input:
//   low-pass:  R1 x-a, R2 a-b, C1 b-ground, C2 d-a;
//   high-pass: C1 x-a, C2 a-b, R1 b-ground, R2 d-a;
//   both:      R3 m-ground and R4 d-m, so K = 1 + R4 / R3; a unity-gain
//              stage has neither, m joined to d (a short in the file).
enum class SallenKeyRole { kR1, kR2, kR3, kR4, kC1, kC2, kOpAmp, kShort };

// "R1" ... "C2", "OPA", "SHO".
const char* RoleName(SallenKeyRole role);

// One recognised stage: part indexes (the block's parts; -1 where the stage
// has no such part) and its nodes, as the model numbers them for a section
// of a model (-1 for a stage of a block's parts).
struct StageRoles {
  std::string title;  // the file's "* Stage" title, for a stage of a block
  bool high_pass = false;
  int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
  int r3 = -1, r4 = -1;  // -1 both for a unity-gain stage
  int opamp = -1;
  int short_part = -1;  // a unity-gain stage's short, where shorts are parts
  int input = -1, junction = -1, plus = -1, out = -1, minus = -1;
  bool unity() const { return r3 < 0; }
  // The role of the block's part `part`, or nothing when it has none here.
  std::optional<SallenKeyRole> RoleOf(int part) const;
};

// A part's stage (by position in the list of stages) and role there.
struct PartRole {
  int stage = -1;  // -1: no recognised stage holds the part
  SallenKeyRole role = SallenKeyRole::kR1;
};

// The role of each of a block's `part_count` parts, by part index.
std::vector<PartRole> PartRoles(const std::vector<StageRoles>& stages, std::size_t part_count);

// The rule itself reads a stage as its op-amp and the two-terminal parts
// around it, nodes numbered by the caller with ground 0.
struct StagePart {
  PartKind kind = PartKind::kResistor;  // resistor, capacitor or short
  int a = 0, b = 0;
  int part = -1;  // the caller's index, which the roles hold
};
struct StageNet {
  int minus = 0, out = 0, plus = 0;  // the op-amp's nodes
  int opamp = -1;                    // its index
  std::vector<StagePart> parts;      // in the order the rule takes them
  // True where shorts were merged into one node (a block's model): the
  // unity-gain stage then has its inverting input and output as one node.
  bool shorts_merged = false;
};

// What the rule made of a net: recognised when `why` is empty and every
// part was given a role (`stray` < 0).
struct StageReading {
  std::string why;  // the role it could not fill
  int stray = -1;   // else the first part (position in StageNet::parts) with no role
  bool recognised() const { return why.empty() && stray < 0; }
};

StageReading ReadStage(const StageNet& net, StageRoles& roles);

// Stage `stage` of a block (by its "* Stage" marks) read by the rule, or
// nothing with `why` saying which role it could not fill.
std::optional<StageRoles> RecogniseStage(const Block& block, std::size_t stage, std::string& why);

// The stages of a block in order, each the parts between its "* Stage"
// lines. Throws CircuitError naming the block and the stage when a stage is
// not of the form above.
std::vector<StageRoles> RecogniseStages(const Block& block, const std::string& file_name);

// A section of a block's model that is one such stage and nothing else: one
// op-amp, every part of the section one of the stage's, one input from
// outside it, and nothing but the op-amp's output read by the rest of the
// block. Part indexes as in the block, nodes as in the model.
std::optional<StageRoles> SectionStage(const BlockModel& model, const Section& section);

// One stage's values in ohms and farads; r3 and r4 unused when unity.
struct SallenKeyValues {
  double r1 = 0, r2 = 0, r3 = 0, r4 = 0, c1 = 0, c2 = 0;
  bool unity = true;
  double Gain() const { return unity ? 1.0 : 1.0 + r4 / r3; }
};

SallenKeyValues ValuesOf(const StageRoles& roles, const std::vector<double>& part_values);

// The value of the part in `role` (R1 to C2), and a way to set it; the
// op-amp and the short have none (nullptr).
double RoleValue(const SallenKeyValues& values, SallenKeyRole role);
double* RoleSlot(SallenKeyValues& values, SallenKeyRole role);

// With an ideal op-amp: H(s) = K / (1 + b s + a s^2) for low-pass,
// K a s^2 / (1 + b s + a s^2) for high-pass.
struct Quadratic {
  double a = 0, b = 0, gain = 1;
  bool high_pass = false;
  double F0() const;  // Hz
  double Q() const;   // negative when the damping is
  // 20 log10 |H(j 2 pi hz)|; NaN when the stage is unstable (b <= 0).
  double GainDb(double hz) const;
};

Quadratic StageResponse(const SallenKeyValues& values, bool high_pass);

// The target itself as a Quadratic.
Quadratic TargetResponse(double f0, double q, double gain, bool high_pass);

// The resistor pairs (r1, r2) that give f0 and Q with these capacitors and
// gain: the positive roots of one quadratic, none when the capacitors cannot.
std::vector<std::pair<double, double>> SolveResistors(double f0, double q, double gain, double c1,
                                                      double c2, bool high_pass);

// With the op-amp's flat gain A, in conductances g1 = 1 / R1, g2 = 1 / R2
// and beta, the share of the output at the inverting input (1 at unity
// gain): the plus input's gain is K' = 1 / (beta + 1 / A), and
//   low-pass:  H = K' g1 g2 / (g1 g2 + s (C1 (g1 + g2) + C2 g2 (1 - K')) + s^2 C1 C2),
//   high-pass: H = K' s^2 C1 C2 / (g1 g2 + s ((C1 + C2) g1 + C2 g2 (1 - K')) + s^2 C1 C2).
// For any number type T with + - * / on itself and with double: double, or
// a vector of several sets of values side by side. D(s) = d0 + d1 s + d2 s^2
// with d1 = first + second; N(s) = numerator, or numerator s^2.
template <typename T>
struct FlatGainStage {
  T d0, first, second, d1, d2, numerator;
};

// R3 and R4 are not read for a unity-gain stage. An infinite A gives the
// ideal op-amp's H(s), to rounding. (The results are given back through
// their argument: a vector of four doubles returned by value would change
// the calling convention between code with AVX and code without.)
template <typename T>
[[gnu::always_inline]] inline void FlatGainTerms(bool high_pass, bool unity, const T& r1,
                                                 const T& r2, const T& c1, const T& c2, const T& r3,
                                                 const T& r4, const T& a0, FlatGainStage<T>& f) {
  const T one = T{} + 1;
  const T g1 = one / r1;
  const T g2 = one / r2;
  T beta = one;
  if (!unity) {
    const T to_ground = one / r3;
    const T to_out = one / r4;
    beta = to_out / (to_ground + to_out);
  }
  const T k = one / (beta + one / a0);
  f.d0 = g1 * g2;
  f.second = c2 * g2 * (one - k);
  f.first = high_pass ? (c1 + c2) * g1 : c1 * (g1 + g2);
  f.numerator = high_pass ? k * c1 * c2 : k * g1 * g2;
  f.d1 = f.first + f.second;
  f.d2 = c1 * c2;
}

// H(j omega) = re + j im, with D(j omega) = real + j imag.
template <typename T>
struct FlatGainAt {
  T real, imag, re, im;
};

template <typename T>
[[gnu::always_inline]] inline void FlatGainResponse(bool high_pass, const FlatGainStage<T>& f,
                                                    double omega, FlatGainAt<T>& h) {
  const double w2 = omega * omega;
  h.real = f.d0 - w2 * f.d2;
  h.imag = omega * f.d1;
  // The numerator at j omega: real for a low-pass, -omega^2 n for a high-pass.
  const T n = high_pass ? -w2 * f.numerator : f.numerator;
  const T norm = h.real * h.real + h.imag * h.imag;
  h.re = n * h.real / norm;
  h.im = -(n * h.imag) / norm;
}

}  // namespace morvane::sim
