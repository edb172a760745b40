/*
 * Compares a stage with and without its op-amp's dynamics. FlatOpAmpBlock models a copy of the
 * block stripped of them, and the second-order figures fitted to such a flat stage give
 * StagePairWithOpAmp its starting f0 and Q when it searches the full model.
 */
#include "sim/study/real_opamp_stage.h"

namespace morvane::sim {
namespace {

Block WithFlatOpAmps(Block block) {
  for (Part& part : block.parts)
    if (part.kind == PartKind::kOpAmp)
      part.gain_bandwidth = 0, part.input_capacitance = 0, part.output_resistance = 0;
  return block;
}

}  // namespace

bool HasOpAmpDynamics(const Block& block) {
  for (const Part& part : block.parts)
    if (part.kind == PartKind::kOpAmp &&
        (part.gain_bandwidth > 0 || part.input_capacitance > 0 || part.output_resistance > 0))
      return true;
  return false;
}

// The model is built from the stripped copy and the probe from both, so the members must stay
// declared in this order.
FlatOpAmpBlock::FlatOpAmpBlock(const Block& block, const std::string& file)
    : block_(WithFlatOpAmps(block)),
      model_(BuildBlockModel(block_, file)),
      probe_(block_, model_, SolveMode::kSections, file) {}

std::optional<NaturalPair> StagePairWithOpAmp(const BlockModel& model, std::size_t stage,
                                              BlockSolver& solver, const SecondOrder& flat) {
  const StageSpan& span = model.stages[stage];
  if (span.input < 0 || !flat.fitted || !flat.stable) return std::nullopt;
  // The stage's own transfer function, output over input, at any complex s.
  auto response = [&](Complex s) -> std::optional<Complex> {
    if (!solver.SolveThrough(s, span.output, true)) return std::nullopt;
    const Complex in = solver.voltage(span.input);
    if (in == Complex(0)) return std::nullopt;
    return solver.voltage(span.output) / in;
  };
  return DominantPair(response, flat.f0, flat.q);
}

}  // namespace morvane::sim
