// A separated block solved for many sets of part values, as the Monte Carlo
// runs need it. Each section's resistive part is factored per set, and its
// capacitors, at most two, are brought back at the frequency asked for
// through a system of their own size. Sets are taken kLanes at a time, side
// by side, so the bookkeeping is shared and the arithmetic runs in vectors:
// two (SSE2, every x86-64) or four (AVX2, where the processor has it). Each
// lane's arithmetic is the same operations in the same order either way, so
// a set's answers do not depend on the lane count or its partners.
#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <vector>

#include "sim/solve/block_model.h"
#include "sim/solve/dense_lu.h"
#include "sim/solve/sallen_key.h"

namespace morvane::sim {

// The widest lane count this processor runs: 4 with AVX2, else 2.
int WidestTrialLanes();

// L numbers side by side, one per set of values, for vector arithmetic.
template <int L>
struct LaneVector;
template <>
struct LaneVector<2> {
  using type = double __attribute__((vector_size(2 * sizeof(double))));
};
template <>
struct LaneVector<4> {
  using type = double __attribute__((vector_size(4 * sizeof(double))));
};

// Storage for lane vectors aligned to their whole size. Code compiled for
// AVX2 assumes 32 bytes for a four-lane vector, where the default
// allocator, and a member laid out without AVX, give 16.
template <typename T>
struct LaneAllocator {
  using value_type = T;
  LaneAllocator() = default;
  template <typename U>
  explicit LaneAllocator(const LaneAllocator<U>&) {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{sizeof(T)}));
  }
  void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{sizeof(T)}); }
  bool operator==(const LaneAllocator&) const = default;
};

template <int L>
class TrialSolver {
 public:
  static constexpr int kLanes = L;
  using Lanes = typename LaneVector<L>::type;
  using LaneVectors = std::vector<Lanes, LaneAllocator<Lanes>>;

  explicit TrialSolver(const BlockModel& model);

  // False when a section holds more than two capacitors, an op-amp has a
  // pole or input capacitance, or a nominal conductance matrix is singular;
  // such a block is left to BlockSolver.
  bool usable() const { return usable_; }

  // Takes kLanes sets of part values, values[part * kLanes + lane], and
  // factors every section's conductance matrix for each.
  void Prepare(const double* values);

  // After Prepare: per lane, true when every section's natural frequencies
  // lie in the open left half-plane, by the test BlockSolver::Stable makes
  // (HurwitzStable, on the coefficients found another way).
  // w_scale (rad/s) should be near the circuit's own frequencies.
  void Stable(double w_scale, bool* stable) const;

  // After Prepare: per lane, the block's gain at s = j omega.
  void Gain(double omega, Complex* gain);

  // False for a lane whose answers cannot be trusted as exact: its fixed
  // pivot order grew too weak, the capacitors' system was nearly singular,
  // or their correction cancelled the resistive solution (deep in a stop
  // band). BlockSolver must answer that set.
  bool exact(int lane) const { return exact_[lane] != 0; }

 private:
  // sign x y of conductance `slot` at entry `index` of the row-permuted
  // matrix, or (index < 0) into the right-hand side of `row` times V(node).
  struct Term {
    int index, row, node, slot;
    double sign;
  };
  enum class Kind { kResistor, kFixed, kInverseGain, kOne };
  struct Slot {
    Kind kind;
    int part;
    double fixed;
  };
  // A capacitor C adds s C p q^T to the section's matrix and s C p w to its
  // right-hand side; p, q, w have at most two entries each.
  struct Capacitor {
    int part = 0;
    int rows[2] = {}, columns[2] = {}, outside[2] = {};
    double row_sign[2] = {}, column_sign[2] = {}, outside_sign[2] = {};
    int row_count = 0, column_count = 0, outside_count = 0;
  };
  struct Plan {
    int n = 0;
    // A Sallen-Key stage as morvane writes it, solved in closed form.
    std::optional<StageRoles> stage;
    // Per lane, a stage's D(s) = d0 + d1 s + d2 s^2, the sizes of the two
    // terms d1 is the sum of, and its numerator's coefficient (kD0...).
    LaneVectors coefficients;
    std::vector<int> nodes;
    std::vector<Slot> slots;
    std::vector<Term> matrix_terms, rhs_terms;
    std::vector<Capacitor> capacitors;
    // Per lane (see trial_solver.cc for G, P, Q, W, Y): conductances, the
    // factored G, its inverse pivots, Y = G^-1 P by column, W = Q^T Y,
    // capacitances, and the solution's real and imaginary parts (for sections
    // of a size the solver is not compiled for; the others keep their own).
    LaneVectors y, lu, inverse_pivot, columns, w, c, re, im;
    std::vector<double> row_weight;  // per row in the fixed order: 1 / its nominal largest entry
    std::vector<int> passed_on;      // rows of the voltages later sections or the output take
  };

  Plan PlanOf(const Section& section, const std::vector<int>& row_order) const;
  [[gnu::always_inline]] inline void PrepareStage(Plan& plan, const double* values);
  [[gnu::always_inline]] inline void SolveStage(Plan& plan, double omega);
  std::vector<int> NominalRowOrder(const Section& section, std::vector<double>& weight) const;
  // The work of Prepare, Stable and Gain, inlined into each so that the
  // four-lane forms are compiled for AVX2 as a whole.
  [[gnu::always_inline]] inline void PrepareAll(const double* values);
  [[gnu::always_inline]] inline void StableAll(double w_scale, bool* stable) const;
  [[gnu::always_inline]] inline void GainAll(double omega, Complex* gain);
  template <int N>
  [[gnu::always_inline]] inline void PrepareSized(Plan& plan, const double* values);
  template <int N>
  [[gnu::always_inline]] inline void SolveSized(Plan& plan, double omega);
  template <int N>
  [[gnu::always_inline]] inline void AddCapacitors(Plan& plan, double omega, Lanes* re, Lanes* im);
  template <int N, int V>
  [[gnu::always_inline]] inline static void Substitute(const Plan& plan, Lanes* const (&v)[V]);

  const BlockModel& model_;
  std::vector<Plan> plans_;
  std::vector<int> section_of_, local_;   // per node
  LaneVectors re_, im_;                   // per node: the voltages
  alignas(sizeof(Lanes)) Lanes exact_{};  // per lane: 1 while exact, else 0
  bool usable_ = true;
};

// The four-lane forms are compiled for AVX2; only WidestTrialLanes() == 4
// may take them.
template <>
void TrialSolver<2>::Prepare(const double* values);
template <>
void TrialSolver<2>::Stable(double w_scale, bool* stable) const;
template <>
void TrialSolver<2>::Gain(double omega, Complex* gain);
template <>
[[gnu::target("avx2")]] void TrialSolver<4>::Prepare(const double* values);
template <>
[[gnu::target("avx2")]] void TrialSolver<4>::Stable(double w_scale, bool* stable) const;
template <>
[[gnu::target("avx2")]] void TrialSolver<4>::Gain(double omega, Complex* gain);

extern template class TrialSolver<2>;
extern template class TrialSolver<4>;

}  // namespace morvane::sim
