// One block and its solver as the study uses them: every solve checked, a
// failure named by block and frequency, the worst residual kept.
#pragma once

#include <string>

#include "sim/read/circuit.h"
#include "sim/read/solve_mode.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"

namespace morvane::sim {

class BlockProbe {
 public:
  BlockProbe(const Block& block, const BlockModel& model, SolveMode mode, const std::string& file)
      : block_(block), solver_(model, mode), file_(file) {}

  BlockSolver& solver() { return solver_; }

  // Solves at s, as far as `node` needs (the whole block by default); throws
  // CircuitError naming the block and the frequency when it cannot be solved
  // or only inaccurately.
  void At(Complex s, int node = -1);
  // The block's gain at hz, solved and refined.
  Complex Gain(double hz);
  // Whether the gain at hz lies below target_db. An unrefined solve decides
  // unless it comes within a hair of the target; the refined one then does.
  bool Below(double hz, double target_db);
  double worst_residual() const { return worst_; }

 private:
  const Block& block_;
  BlockSolver solver_;
  const std::string& file_;
  double worst_ = 0;
};

}  // namespace morvane::sim
