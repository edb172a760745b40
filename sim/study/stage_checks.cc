/*
 * Measures how strongly a stage's Q hangs on its gain, words warnings about its parts and that Q,
 * and sets the stages against the Butterworth factors. StageFlags reads the Q sensitivity from the
 * stage's result, so that must be filled in first. CompareWithButterworth needs the fits of the
 * whole cascade at once, because it pairs stages with factors by rank.
 */
#include "sim/study/stage_checks.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "sim/read/engineering_text.h"
#include "sim/read/text_util.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/designators.h"
#include "sim/solve/stage_fit.h"

namespace morvane::sim {
namespace {

// The resistor from the stage's op-amp inverting input to its output, or -1.
int GainResistor(const Block& block, const StageSpan& span) {
  const Part* amp = nullptr;
  for (std::size_t i = span.first_part; i < span.end_part && !amp; ++i)
    if (block.parts[i].kind == PartKind::kOpAmp) amp = &block.parts[i];
  if (!amp) return -1;
  // An op-amp lists its inverting input first and its output second. A resistor may be written
  // either way round, so both orders are tried, and the first match in file order wins.
  const std::string &inverting = amp->nodes[0], &output = amp->nodes[1];
  for (std::size_t i = span.first_part; i < span.end_part; ++i) {
    const Part& part = block.parts[i];
    if (part.kind != PartKind::kResistor) continue;
    if ((part.nodes[0] == inverting && part.nodes[1] == output) ||
        (part.nodes[1] == inverting && part.nodes[0] == output))
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

double QSensitivityToGain(const Block& block, const BlockModel& model, std::size_t stage,
                          double w_at, BlockSolver& solver) {
  const StageSpan& span = model.stages[stage];
  const int resistor = span.input < 0 ? -1 : GainResistor(block, span);
  if (resistor < 0) return NAN;
  std::vector<double> raised = model.nominal, lowered = model.nominal;
  // A step small against any design, large against the fit's own error;
  // the solves unrefined, which near f0 are good to far below it.
  const double step = 1e-4;
  const auto r = static_cast<std::size_t>(resistor);
  raised[r] = model.nominal[r] * (1 + step);
  lowered[r] = model.nominal[r] * (1 - step);
  // Reads the voltages of the latest solve, so it must be called before the solver moves on.
  auto ratio = [&]() -> std::optional<Complex> {
    Complex in = solver.voltage(span.input);
    if (in == Complex(0)) return std::nullopt;
    return solver.voltage(span.output) / in;
  };
  // Both fits sample the same points, and the sections before the
  // resistor's see the same values: at each point the lowered values are
  // solved right after the raised ones, from the resistor's section on.
  const int first = solver.FirstSectionOf(resistor);
  std::vector<std::pair<Complex, std::optional<Complex>>> lowered_samples;
  auto raised_response = [&](Complex s) -> std::optional<Complex> {
    if (!solver.SolveThrough(s, raised, span.output, false)) return std::nullopt;
    const std::optional<Complex> h = ratio();
    // A failed lowered solve is stored as an empty value rather than left out, which keeps the
    // samples in step with the points and lets the lowered fit see the failure.
    lowered_samples.emplace_back(
        s, solver.SolveBetween(s, lowered, first, span.output, false) ? ratio() : std::nullopt);
    return h;
  };
  std::size_t taken = 0;
  auto lowered_response = [&](Complex s) -> std::optional<Complex> {
    // The stored samples are replayed in the order they were taken. A point that does not match
    // exactly is solved afresh, so the store saves work without deciding the result.
    if (taken < lowered_samples.size() && lowered_samples[taken].first == s)
      return lowered_samples[taken++].second;
    if (!solver.SolveThrough(s, lowered, span.output, false)) return std::nullopt;
    return ratio();
  };
  // The raised fit must run first, as it fills the samples the lowered fit reads.
  SecondOrder up = FitSecondOrderAt(raised_response, w_at);
  SecondOrder down = FitSecondOrderAt(lowered_response, w_at);
  if (!up.fitted || !down.fitted || !up.stable || !down.stable) return NAN;
  double gain_change = std::log(std::fabs(up.gain / down.gain));
  // Turns away a NaN as well as a zero change, which would leave nothing to divide by.
  if (!(std::fabs(gain_change) > 0)) return NAN;
  // The resistor's step cancels out, being in both logarithms. A gain going from 1.9999 to 2.0001
  // changes by 1e-4 and a Q going from 0.9999 to 1.0001 by 2e-4, which gives 2.
  return std::log(up.q / down.q) / gain_change;
}

std::vector<std::string> StageFlags(const Block& block, const BlockModel& model, std::size_t stage,
                                    const StageResult& result,
                                    const std::vector<std::string>& designators) {
  std::vector<std::string> flags;
  const StageSpan& span = model.stages[stage];
  for (std::size_t i = span.first_part; i < span.end_part; ++i) {
    const Part& part = block.parts[i];
    const bool resistor = part.kind == PartKind::kResistor;
    auto named = [&]() {
      return PartLabel(part, designators[i]) + ", " +
             EngineeringText(part.value, resistor ? kOhmUnit : kFaradUnit);
    };
    if (resistor && part.value < kFewestOhms)
      flags.push_back(named() + ": below 1 k" + std::string(kOhmUnit) + ", it loads the op-amp");
    if (resistor && part.value > kMostOhms)
      flags.push_back(named() + ": above 1 M" + std::string(kOhmUnit) +
                      ", where bias current and noise bite");
    if (part.kind == PartKind::kCapacitor && part.value < kFewestFarads)
      flags.push_back(
          named() + ": below 100 pF, where the op-amp's input capacitance and the board's compete");
  }
  // The size counts, not the sign. A NaN sensitivity compares false and raises no flag.
  if (std::fabs(result.q_sensitivity_to_gain) > kMostQSensitivity)
    flags.push_back("Q sensitivity to K is " + ShortText(result.q_sensitivity_to_gain, 3) +
                    ", above 10: a 1 % gain error moves Q by " +
                    ShortText(std::fabs(result.q_sensitivity_to_gain), 3) + " %");
  return flags;
}

void CompareWithButterworth(const DesignHeader& header, std::vector<StageResult>& stages) {
  if (!header.complete() || static_cast<int>(stages.size()) != header.stages) return;
  // One stage without a usable Q would upset the ranking, so then no stage gets a target.
  for (const StageResult& stage : stages)
    if (!stage.fit.fitted || !stage.fit.stable) return;
  const int n = header.stages;
  std::vector<double> targets;
  // For n = 2 this gives 1.307 and then 0.541, falling as k rises, hence the sort below.
  for (int k = 1; k <= n; ++k)
    targets.push_back(1 / (2 * std::sin((2 * k - 1) * std::numbers::pi / (4 * n))));
  std::sort(targets.begin(), targets.end());
  std::vector<std::size_t> by_q(stages.size());
  // Indexes are sorted instead of the stages, which leaves the caller's order as it was.
  for (std::size_t i = 0; i < by_q.size(); ++i) by_q[i] = i;
  std::stable_sort(by_q.begin(), by_q.end(),
                   [&](std::size_t a, std::size_t b) { return stages[a].fit.q < stages[b].fit.q; });
  for (std::size_t rank = 0; rank < by_q.size(); ++rank) {
    StageResult& stage = stages[by_q[rank]];
    stage.targeted = true;
    stage.target_q = targets[rank];
    // Each Butterworth factor has its f0 at the corner, so fc is the target for all stages. Errors
    // are fractions: 1050 Hz against 1000 is 0.05.
    stage.f0_target_error = stage.fit.f0 / header.fc - 1;
    stage.q_target_error = stage.fit.q / targets[rank] - 1;
  }
}

}  // namespace morvane::sim
