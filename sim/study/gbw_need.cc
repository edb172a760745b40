#include "sim/study/gbw_need.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"

namespace morvane::sim {
namespace {

constexpr double kHighestGbw = 1e15, kLowestGbw = 1e-3;
constexpr double kBisectionRatio = 1 + 1e-4;

// The op-amps a search changes: the block's all, or one stage's own.
bool Changed(const BlockModel& model, int stage, const ControlledSource& source) {
  if (stage < 0) return true;
  const StageSpan& span = model.stages[static_cast<std::size_t>(stage)];
  const auto part = static_cast<std::size_t>(source.part);
  return part >= span.first_part && part < span.end_part;
}

// Gains in dB over the frequencies with the changed op-amps at gbw (0: the
// flat gain); NaN where the circuit cannot be solved.
std::vector<double> Response(const BlockModel& model, const std::vector<double>& frequencies,
                             int stage, double gbw) {
  BlockModel changed = model;
  for (ControlledSource& source : changed.sources)
    if (Changed(model, stage, source)) source.tau = gbw > 0 ? 1 / (2 * std::numbers::pi * gbw) : 0;
  BlockSolver solver(changed, SolveMode::kSections);
  const int in = stage < 0 ? kInput : model.stages[static_cast<std::size_t>(stage)].input;
  const int out = stage < 0 ? model.output : model.stages[static_cast<std::size_t>(stage)].output;
  std::vector<double> db;
  for (double f : frequencies) {
    Complex s(0, kTwoPi * f);
    bool solved = stage < 0 ? solver.Solve(s, true) : solver.SolveThrough(s, out, true);
    Complex input = solver.voltage(in);
    db.push_back(solved && input != Complex(0) ? Decibels(solver.voltage(out) / input) : NAN);
  }
  return db;
}

double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    double d = std::fabs(a[i] - b[i]);
    // An unsolvable point, or one the flat gain could solve and this not, is no match.
    if (std::isnan(d)) d = std::isnan(a[i]) && std::isnan(b[i]) ? 0 : INFINITY;
    largest = std::max(largest, d);
  }
  return largest;
}

// The GBW from which every faster op-amp keeps the error within the bound.
// The error need not fall steadily as the GBW rises: where the pass band's
// droop and the op-amp's peaking cancel at some frequency it dips within
// the bound and comes out again. So the search climbs from the top of the
// sweep in log GBW, five steps a decade until a first GBW meets the bound,
// then from the last that failed at twenty a decade until two decades in a
// row have met it, and halves the step after the last failure.
double Need(const BlockModel& model, const std::vector<double>& frequencies, int stage,
            double error_db) {
  const std::vector<double> flat = Response(model, frequencies, stage, 0);
  auto within = [&](double gbw) {
    return LargestDifference(Response(model, frequencies, stage, gbw), flat) <= error_db;
  };
  constexpr double kCoarseStep = 1.5848931924611136;  // 10^(1/5)
  constexpr double kFineStep = 1.1220184543019633;    // 10^(1/20)
  constexpr int kSpan = 40;                           // two decades of fine steps
  double failed = *std::max_element(frequencies.begin(), frequencies.end());
  // Any op-amp may do: then look for one that does not, a decade at a time.
  while (within(failed)) {
    failed /= 10;
    if (failed < kLowestGbw) return kLowestGbw;
  }
  for (double gbw = failed * kCoarseStep; !within(gbw); gbw *= kCoarseStep) {
    failed = gbw;
    if (gbw > kHighestGbw) return NAN;
  }
  int met = 0;
  for (double gbw = failed * kFineStep; met < kSpan; gbw *= kFineStep) {
    if (gbw > kHighestGbw) return NAN;
    if (within(gbw)) {
      ++met;
    } else {
      failed = gbw;
      met = 0;
    }
  }
  double low = failed, high = failed * kFineStep;
  while (high / low > kBisectionRatio) {
    const double middle = std::sqrt(low * high);
    (within(middle) ? high : low) = middle;
  }
  return high;
}

}  // namespace

double GbwError(const BlockModel& model, const std::vector<double>& frequencies, int stage,
                double gbw) {
  return LargestDifference(Response(model, frequencies, stage, gbw),
                           Response(model, frequencies, stage, 0));
}

GbwNeed FindGbwNeed(const BlockModel& model, const std::vector<double>& frequencies,
                    double error_db) {
  GbwNeed need;
  for (std::size_t k = 0; k < model.stages.size(); ++k)
    need.stage_hz.push_back(
        model.stages[k].input < 0 ? NAN : Need(model, frequencies, static_cast<int>(k), error_db));
  need.block_hz = Need(model, frequencies, -1, error_db);
  return need;
}

}  // namespace morvane::sim
