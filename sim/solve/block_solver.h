// Modified nodal analysis of one block: an ideal 1 V source at the block's
// input, the output unloaded, every section solved as a small dense system.
#pragma once

#include <vector>

#include "sim/solve/block_model.h"
#include "sim/solve/dense_lu.h"

namespace morvane::sim {

class BlockSolver {
 public:
  // Sections mode solves section by section in cascade order; Whole solves
  // every unknown of the block as one system (the same answer, slower).
  BlockSolver(const BlockModel& model, SolveMode mode);

  // Node voltages at complex frequency s (rad/s) with the given part values
  // (indexed like the block's parts). With `refine` the solution is corrected
  // against a long-double residual. False when a section is singular.
  bool Solve(Complex s, const std::vector<double>& values, bool refine);
  bool Solve(Complex s, bool refine) { return Solve(s, model_.nominal, refine); }
  // The same with the nominal values, but only as far along the cascade as
  // `node` needs: the sections up to the one that holds it. Voltages of
  // later sections are left from before.
  bool SolveThrough(Complex s, int node, bool refine) {
    return SolveThrough(s, model_.nominal, node, refine);
  }
  bool SolveThrough(Complex s, const std::vector<double>& values, int node, bool refine);
  // The same from section `first` on: the voltages of the sections before it
  // are taken from the last solve, which must have been at the same s with
  // the same values there. A change to one part needs the sections from the
  // first it enters (FirstSectionOf) only.
  bool SolveFrom(Complex s, const std::vector<double>& values, int first, bool refine);
  // The same from section `first` only as far as `node` needs.
  bool SolveBetween(Complex s, const std::vector<double>& values, int first, int node,
                    bool refine);
  // The section that solves `node`; -1 for ground and the input.
  int SectionOf(int node) const { return section_of_[static_cast<std::size_t>(node)]; }
  int FirstSectionOf(int part) const {
    return first_section_of_part_[static_cast<std::size_t>(part)];
  }

  // The adjoint of the last Solve, which must have solved every section at
  // s with these values: how V(output) answers a unit current into each
  // node and a unit voltage in series with each source's + input, from one
  // solve of each section's transposed matrix, the output's section first.
  // False when the last solve did not leave every section factored there.
  bool SolveAdjoint(Complex s, const std::vector<double>& values, int output);
  // Volts at the output per ampere into `node`: 0 for ground, the input and
  // a node a source drives, which take any current without a change.
  Complex CurrentTransfer(int node) const {
    return model_.driver[static_cast<std::size_t>(node)] >= 0
               ? Complex(0)
               : adjoint_[static_cast<std::size_t>(node)];
  }
  // Volts at the output per volt added to source `source`'s + input.
  Complex SourceTransfer(int source) const {
    return adjoint_[static_cast<std::size_t>(model_.sources[static_cast<std::size_t>(source)].out)];
  }

  const Complex& voltage(int node) const { return voltage_[static_cast<std::size_t>(node)]; }
  Complex gain() const { return voltage(model_.output); }
  // Largest relative residual of the last refined solve.
  double residual() const { return residual_; }

  // True when every section's natural frequencies lie in the left half-plane.
  // w_scale (rad/s) should be near the circuit's own frequencies.
  bool Stable(const std::vector<double>& values, double w_scale);
  // The same test, cheaper, right after a Solve at s = j w_solved with the
  // same values: sections of order two or less reuse that solve's
  // determinants and need one more factorisation each.
  bool StableAfterSolve(const std::vector<double>& values, double w_solved, double w_scale);
  // The same test made on every section from its matrix pencil, as Stable
  // does for sections above kFittedDegreeLimit: slower, for checking.
  bool StableByPencil(const std::vector<double>& values, double w_scale);
  // Above this order the determinant polynomial's coefficients span too many
  // decades to be fitted from samples and tested; the pencil test takes over.
  static constexpr int kFittedDegreeLimit = 8;

 private:
  void Assemble(int section, Complex s, const std::vector<double>& values);
  bool SolveSections(Complex s, const std::vector<double>& values, bool refine, std::size_t first,
                     std::size_t count);
  bool SectionStable(int section, const std::vector<double>& values, double w_scale);
  bool PencilSectionStable(int section, const std::vector<double>& values, double w_scale);
  bool SectionStableAfterSolve(int section, const std::vector<double>& values, double w_solved,
                               double w_scale);

  // What one part adds to a section's system, worked out once so that
  // assembling at a frequency is a plain loop.
  enum class StampKind { kResistor, kCapacitor, kFixed, kFixedCapacitor, kInverseGain, kOne };
  struct Entry {
    int index;  // into the matrix, or -1 for the right-hand side
    int row;    // right-hand side only
    int node;   // right-hand side only: the known voltage it multiplies
    double sign;
  };
  struct Stamp {
    StampKind kind;
    int part;
    double fixed;
    int first, last;  // its entries
  };
  struct SectionStamps {
    std::vector<Stamp> stamps;
    std::vector<Entry> entries;
  };
  SectionStamps StampsOf(int section) const;
  // The admittance a stamp adds at complex frequency s.
  static Complex StampValue(const Stamp& stamp, Complex s, const std::vector<double>& values);

  const BlockModel& model_;
  std::vector<const Section*> sections_;
  std::vector<SectionStamps> stamps_;
  std::vector<DenseSystem> systems_;
  std::vector<int> section_of_;  // per node; -1 for ground and input
  std::vector<int> local_;       // per node: its row in its section
  std::vector<Complex> voltage_;
  std::vector<Complex> determinant_;        // per section, of the last Solve
  std::vector<int> first_section_of_part_;  // per part; the section count when it enters none
  double residual_ = 0;
  bool factored_ = false;  // every section factored by the last solve, at one s
  std::vector<Complex> adjoint_;                  // per node: the adjoint at its row
  std::vector<std::vector<Complex>> adjoint_rhs_;  // per section: its transposed system's vector
  // Per section, the entries of its right-hand side that take the voltage
  // of a node of an earlier section: what the adjoint hands back to it.
  struct Coupling {
    int stamp, row;   // the section's stamp and the row it enters
    int from, local;  // the earlier section and the node's row there
    double sign;
  };
  std::vector<std::vector<Coupling>> couplings_;
};

}  // namespace morvane::sim
