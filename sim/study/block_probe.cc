/*
 * Wraps a block's solver so that a solve is either accepted with a small residual or reported as a
 * CircuitError naming the block and the frequency. At does the checking, Gain builds on it, and
 * Below tries a cheaper solve first and falls back to Gain. Analyze calls RefuseOversizedSystems
 * before it makes a probe, so the size limit is settled before the first solve.
 */
#include "sim/study/block_probe.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "sim/read/errors.h"
#include "sim/read/text_util.h"
#include "sim/solve/response_units.h"

namespace morvane::sim {
namespace {

// A point on the imaginary axis is shown as a frequency, any other by its real part alone.
std::string Where(Complex s) {
  return s.real() == 0 ? ShortText(s.imag() / kTwoPi, 7) + " Hz"
                       : "s = " + ShortText(s.real(), 7) + " 1/s";
}

}  // namespace

void RefuseOversizedSystems(const CircuitFile& file, const std::vector<BlockModel>& models,
                            SolveMode mode) {
  for (std::size_t b = 0; b < models.size(); ++b) {
    const BlockModel& model = models[b];
    // Only the systems the mode really solves count: the whole block as one, or its largest
    // section. Exactly kMaxSystemUnknowns unknowns still pass.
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

namespace {

// Whether the block's circuit, with every resistor at 1 kOhm and every
// capacitor at 1 nF, solves at their corner: then a failed solve comes from
// the values' range, not from how the parts are connected.
bool SolvesWithOrdinaryValues(const Block& block, const BlockModel& model, BlockSolver& solver) {
  std::vector<double> values = model.nominal;
  for (std::size_t p = 0; p < values.size() && p < block.parts.size(); ++p) {
    if (block.parts[p].kind == PartKind::kResistor) values[p] = 1e3;
    if (block.parts[p].kind == PartKind::kCapacitor) values[p] = 1e-9;
  }
  // 1 kOhm and 1 nF have their corner at 1 / (1e3 x 1e-9) = 1e6 rad/s, the s used here. Other
  // kinds of part keep their nominal values. This solve replaces the solver's last result, which
  // does no harm because At throws right after it.
  return solver.Solve(Complex(0, 1e6), values, false);
}

// "resistances from 1.1e-06 to 2.3e+14 ohms, capacitances from ..." over
// the parts as written.
std::string ValueRanges(const Block& block) {
  std::string text;
  for (auto [kind, what, unit] : {std::tuple{PartKind::kResistor, "resistances", "ohms"},
                                  std::tuple{PartKind::kCapacitor, "capacitances", "F"}}) {
    double low = 0, high = 0;
    for (const Part& part : block.parts) {
      if (part.kind != kind) continue;
      double size = std::fabs(part.value);
      // Zero stands for no value seen yet, so the first part sets the low end instead of being
      // compared with it.
      low = low == 0 ? size : std::min(low, size);
      high = std::max(high, size);
    }
    // A kind with no parts, or only zero values, is left out of the text.
    if (high == 0) continue;
    if (!text.empty()) text += ", ";
    text +=
        std::string(what) + " from " + ShortText(low, 3) + " to " + ShortText(high, 3) + " " + unit;
  }
  return text;
}

}  // namespace

void BlockProbe::At(Complex s, int node) {
  // A negative node asks for the whole block; otherwise the solve goes only as far as that node.
  // Both are refined.
  if (!(node < 0 ? solver_.Solve(s, true) : solver_.SolveThrough(s, node, true))) {
    const bool range = SolvesWithOrdinaryValues(block_, model_, solver_);
    throw CircuitError(
        file_, block_.line,
        "block " + block_.name + " cannot be solved at " + Where(s) +
            (range ? ": its part values span too wide a range for double precision (" +
                         ValueRanges(block_) + ")"
                   : ": the circuit is singular (a floating node or a loop of sources)"));
  }
  // A solve can succeed and still be too inaccurate to report, so the residual is judged
  // separately. It enters worst_ only once accepted.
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
    // For a target of -3 dB, a quick result of -3.5 answers true at once, while -3.0000004 is
    // within 1e-6 dB and goes to the refined solve. So does a failed quick solve, and Gain then
    // throws if the refined one fails too. An answer from the quick path leaves worst_ unchanged.
    if (std::fabs(db - target_db) > 1e-6) return db < target_db;
  }
  return Decibels(Gain(hz)) < target_db;
}

}  // namespace morvane::sim
