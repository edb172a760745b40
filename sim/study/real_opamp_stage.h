// A stage with a real op-amp. A finite gain-bandwidth, input capacitance or
// output resistance makes a stage more than second order, yet an engineer
// wants to see how far its f0 and Q moved: the stage's figures are then
// those with the file's flat-gain op-amp, and beside them the dominant
// pair of its natural frequencies with the op-amp as modelled.
#pragma once

#include <optional>
#include <string>

#include "sim/read/circuit.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/dominant_pair.h"
#include "sim/solve/stage_fit.h"
#include "sim/study/block_probe.h"

namespace morvane::sim {

// Whether an op-amp of the block has a pole, input capacitance or output resistance.
bool HasOpAmpDynamics(const Block& block);

// The block with its op-amps' gain-bandwidth, input capacitance and output
// resistance taken away, and its model and probe: the same parts, at the
// same indexes, with the file's flat gains.
class FlatOpAmpBlock {
 public:
  FlatOpAmpBlock(const Block& block, const std::string& file);
  FlatOpAmpBlock(const FlatOpAmpBlock&) = delete;  // its probe holds its own block and model
  FlatOpAmpBlock& operator=(const FlatOpAmpBlock&) = delete;
  const Block& block() const { return block_; }
  const BlockModel& model() const { return model_; }
  BlockProbe& probe() { return probe_; }

 private:
  Block block_;
  BlockModel model_;
  BlockProbe probe_;
};

// The dominant pair of stage `stage` of the model as it is, found from the
// pair of its flat-gain figures; nothing where it cannot be.
std::optional<NaturalPair> StagePairWithOpAmp(const BlockModel& model, std::size_t stage,
                                              BlockSolver& solver, const SecondOrder& flat);

}  // namespace morvane::sim
