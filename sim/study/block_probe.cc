#include "sim/study/block_probe.h"

#include <algorithm>
#include <cmath>

#include "sim/read/errors.h"
#include "sim/read/text_util.h"
#include "sim/solve/response_units.h"

namespace morvane::sim {
namespace {

std::string Where(Complex s) {
  return s.real() == 0 ? ShortText(s.imag() / kTwoPi, 7) + " Hz"
                       : "s = " + ShortText(s.real(), 7) + " 1/s";
}

}  // namespace

void RefuseOversizedSystems(const CircuitFile& file, const std::vector<BlockModel>& models,
                            SolveMode mode) {
  for (std::size_t b = 0; b < models.size(); ++b) {
    const BlockModel& model = models[b];
    std::size_t largest = 0;
    if (mode == SolveMode::kWhole) {
      largest = model.whole.nodes.size();
    } else {
      for (const Section& section : model.sections)
        largest = std::max(largest, section.nodes.size());
    }
    if (largest <= static_cast<std::size_t>(kMaxSystemUnknowns)) continue;
    const Block& block = file.blocks[b];
    throw CircuitError(file.name, block.line,
                       "block " + block.name + " needs a system of " + std::to_string(largest) +
                           " unknowns solved as one; morvane-sim solves at most " +
                           std::to_string(kMaxSystemUnknowns) +
                           (mode == SolveMode::kWhole
                                ? " (--solve stages cuts it where op-amp outputs allow)"
                                : " (only ideal op-amp outputs cut a block into smaller systems)"));
  }
}

void BlockProbe::At(Complex s, int node) {
  if (!(node < 0 ? solver_.Solve(s, true) : solver_.SolveThrough(s, node, true)))
    throw CircuitError(file_, block_.line,
                       "block " + block_.name + " cannot be solved at " + Where(s) +
                           ": the circuit is singular (a floating node or a loop of sources)");
  if (solver_.residual() > 1e-9)
    throw CircuitError(file_, block_.line,
                       "block " + block_.name + " cannot be solved accurately at " + Where(s) +
                           " (relative residual " + ShortText(solver_.residual(), 3) + ")");
  worst_ = std::max(worst_, solver_.residual());
}

Complex BlockProbe::Gain(double hz) {
  At(Complex(0, kTwoPi * hz));
  return solver_.gain();
}

bool BlockProbe::Below(double hz, double target_db) {
  Complex s(0, kTwoPi * hz);
  if (solver_.Solve(s, false)) {
    double db = Decibels(solver_.gain());
    if (std::fabs(db - target_db) > 1e-6) return db < target_db;
  }
  return Decibels(Gain(hz)) < target_db;
}

}  // namespace morvane::sim
