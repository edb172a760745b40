// A block of Sallen-Key stages as morvane writes them, solved for many sets
// of part values as the Monte Carlo runs need it: each stage in closed form
// (FlatGainTerms in sim/solve/sallen_key.h), four sets side by side, so the
// bookkeeping is shared and the arithmetic runs in vectors. The same code is
// compiled for AVX2, which runs where the processor has it, and for the
// x86-64 base (SSE2); each lane's arithmetic is the same operations in the
// same order either way, so a set's answers depend neither on the
// processor nor on the sets beside it.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/solve/block_model.h"
#include "sim/solve/dense_lu.h"
#include "sim/solve/sallen_key.h"

namespace morvane::sim {

class TrialSolver {
 public:
  static constexpr int kLanes = 4;
  // kLanes numbers side by side, one per set of values.
  typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

  // The code it runs: AVX2 where the processor has it, or the x86-64 base
  // in any case (for the tests, which compare the two).
  enum class Code { kWidest, kBase };

  explicit TrialSolver(const BlockModel& model, Code code = Code::kWidest);

  // False unless every section of the block is a Sallen-Key stage as
  // morvane writes it (SectionStage) and the op-amps have flat gains; such
  // a block is left to BlockSolver.
  bool usable() const { return usable_; }
  // Whether it runs the AVX2 code.
  bool avx2() const { return avx2_; }

  // Takes kLanes sets of part values, values[part * kLanes + lane], and
  // works out every stage's coefficients for each.
  void Prepare(const double* values);
  // The same for sets that differ from the last Prepare's in their
  // capacitors alone (the same trials with other capacitors bought): the
  // terms of the resistors and op-amps are kept, and what is worked out
  // again has no division; the results are Prepare's to the bit.
  void PrepareCapacitors(const double* values);

  // After Prepare: per lane, true when every stage's natural frequencies lie
  // in the open left half-plane, by the test BlockSolver::Stable makes
  // (HurwitzStable, on the coefficients found another way).
  // w_scale (rad/s) should be near the circuit's own frequencies.
  void Stable(double w_scale, bool* stable) const;

  // After Prepare: per lane, the block's gain at s = j omega.
  void Gain(double omega, Complex* gain);
  // The same with a frequency of its own per lane, omega[lane].
  void Gain(const double* omega, Complex* gain);

  // The size of the gain alone, for tests of |H| that need no phase: after
  // Prepare, PreparePowers works out each stage's terms in the form
  // H = K / (1 - c2 x^2 + j c1 x), x = omega (low-pass) or 1 / omega
  // (high-pass), and hands back (exact false) a lane whose stage has so
  // little damping that |1 - c2 x^2| + c1 x might cancel too far near its
  // resonance; Power then gives |H(j omega)|^2 per lane, the product of the
  // stages from the block's input to its output: a sum of squares per stage
  // and one division, where Gain takes a complex division per stage.
  void PreparePowers();
  // A frequency as Power takes it, its squares worked out once.
  struct PowerPoint {
    double omega2 = 0, inverse2 = 0;
    explicit PowerPoint(double w) : omega2(w * w), inverse2(1 / omega2) {}
  };
  // power[k * kLanes + lane] at points[k], k < count.
  void Power(const PowerPoint* points, std::size_t count, double* power);
  // The same without its division, for tests of the size against limits:
  // |H|^2 = gain_squared[lane] / den[k * kLanes + lane].
  void PowerDenominators(const PowerPoint* points, std::size_t count, double* den);
  void GainSquared(double* gain_squared) const;
  void Power(const double* omega, double* power);  // a frequency per lane

  // False for a lane whose answers cannot be trusted as exact: a stage's
  // damping, or its value at s, cancelled too far. BlockSolver must answer
  // that set.
  bool exact(int lane) const { return exact_[lane] != 0; }

 private:
  // Lanes kept in memory are aligned to their whole size, as the AVX2 code
  // takes them, where code laid out without AVX would give them 16 bytes.
  static constexpr std::size_t kAlign = sizeof(Lanes);
  // One stage and, per lane, its D(s) = d0 + d1 s + d2 s^2, the sizes of
  // the two terms d1 is the sum of, and its numerator's coefficient.
  struct Stage {
    StageRoles roles;
    alignas(kAlign) Lanes d0;
    alignas(kAlign) Lanes d1;
    alignas(kAlign) Lanes d2;
    alignas(kAlign) Lanes d1_terms;
    alignas(kAlign) Lanes numerator;
    // The terms of its resistors and op-amp (FlatGainResistive).
    alignas(kAlign) Lanes g1;
    alignas(kAlign) Lanes g2;
    alignas(kAlign) Lanes k;
  };
  // A node's voltage, per lane.
  struct Voltage {
    alignas(kAlign) Lanes re;
    alignas(kAlign) Lanes im;
  };

  // The work of Prepare, Stable and Gain, inlined into each of the two
  // compiled forms.
  [[gnu::always_inline]] inline void PrepareAll(const double* values);
  [[gnu::always_inline]] inline void PrepareCapacitorsAll(const double* values);
  // A stage's coefficients from its conductances and these capacitors.
  [[gnu::always_inline]] inline void Reactive(Stage& stage, const double* values);
  [[gnu::always_inline]] inline void StableAll(double w_scale, bool* stable) const;
  template <typename W>
  [[gnu::always_inline]] inline void GainAll(const W& omega, Complex* gain);
  [[gnu::always_inline]] inline void PreparePowersAll();
  // |H|^2 at n frequencies at once, given as omega^2 and omega^-2.
  template <int n, bool divide>
  [[gnu::always_inline]] inline void PowerAll(const Lanes* omega2, const Lanes* inverse2,
                                              double* power) const;
  template <bool divide>
  [[gnu::always_inline]] inline void PowersOf(const PowerPoint* points, std::size_t count,
                                              double* power) const;
  [[gnu::target("avx2")]] void PreparePowersAvx2();
  [[gnu::target("avx2")]] void PowersAvx2(const PowerPoint* points, std::size_t count,
                                          double* power) const;
  void PowersBase(const PowerPoint* points, std::size_t count, double* power) const;
  [[gnu::target("avx2")]] void DenominatorsAvx2(const PowerPoint* points, std::size_t count,
                                                double* den) const;
  void DenominatorsBase(const PowerPoint* points, std::size_t count, double* den) const;
  [[gnu::target("avx2")]] void PowerEachAvx2(const double* omega, double* power) const;
  void PowerEachBase(const double* omega, double* power) const;
  [[gnu::target("avx2")]] void PrepareAvx2(const double* values);
  [[gnu::target("avx2")]] void PrepareCapacitorsAvx2(const double* values);
  [[gnu::target("avx2")]] void StableAvx2(double w_scale, bool* stable) const;
  [[gnu::target("avx2")]] void GainAvx2(double omega, Complex* gain);
  // A frequency per lane, loaded inside the inlined code of each compiled form.
  [[gnu::always_inline]] inline void GainEachAll(const double* omega, Complex* gain);
  [[gnu::always_inline]] inline void PowerEachAll(const double* omega, double* power) const;
  [[gnu::target("avx2")]] void GainEachAvx2(const double* omega, Complex* gain);
  void GainEachBase(const double* omega, Complex* gain);

  const BlockModel& model_;
  std::vector<Stage> stages_;      // in solving order
  std::vector<Voltage> voltage_;   // per node
  std::vector<std::size_t> path_;  // the stages from the input to the output, for Power
  // PreparePowers' terms of the path's stages in its order, c2 and c1 side
  // by side, and whether each is a high-pass.
  struct PowerTerms {
    alignas(kAlign) Lanes c2;
    alignas(kAlign) Lanes c1_squared;
  };
  std::vector<PowerTerms> power_terms_;
  std::vector<char> path_high_;
  alignas(kAlign) Lanes gain_squared_{};  // per lane: the product of the path's K^2
  alignas(kAlign) Lanes exact_{};  // per lane: 1 while exact, else 0
  bool usable_ = true;
  bool chained_ = false;  // the path from the input to the output is known
  bool avx2_ = false;
};

}  // namespace morvane::sim
