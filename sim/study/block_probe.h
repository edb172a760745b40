// One block and its solver as the study uses them: every solve checked, a
// failure named by block and frequency, the worst residual kept.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/read/solve_mode.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"

namespace morvane::sim {

// The most unknowns one system may have. A dense solve grows with the cube
// of its size and the Monte Carlo trials repeat it: beyond this a hostile or
// mistaken file would run for hours. Ideal op-amp outputs cut a block into
// systems of a stage each, far below it.
constexpr int kMaxSystemUnknowns = 100;

// Throws CircuitError for the first block whose largest system, solved in
// `mode`, has more than kMaxSystemUnknowns unknowns.
void RefuseOversizedSystems(const CircuitFile& file, const std::vector<BlockModel>& models,
                            SolveMode mode);

class BlockProbe {
 public:
  BlockProbe(const Block& block, const BlockModel& model, SolveMode mode, const std::string& file)
      : block_(block), model_(model), solver_(model, mode), file_(file) {}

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
  const BlockModel& model_;
  BlockSolver solver_;
  const std::string& file_;
  double worst_ = 0;
};

}  // namespace morvane::sim
