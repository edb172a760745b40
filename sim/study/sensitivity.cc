#include "sim/study/sensitivity.h"

#include <array>
#include <cmath>
#include <numbers>

#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/solve/wide_elimination.h"

namespace morvane::sim {
namespace {

using Wide = std::complex<long double>;

// Where a stage's response is sampled, in units of its own f0: three points
// fix the five coefficients of a second-order section.
constexpr std::array<double, 3> kSamplePoints = {0.5, 1.0, 2.0};

// The 6 x 5 system b0 + b1 p + b2 p^2 - T p a1 - T p^2 a2 = right, one real
// and one imaginary row per sample, solved by its normal equations.
class SectionSystem {
 public:
  explicit SectionSystem(const std::array<Wide, 3>& t) {
    for (std::size_t i = 0; i < 3; ++i) {
      Wide p(0, kSamplePoints[i]);
      Wide row[5] = {1.0L, p, p * p, -t[i] * p, -t[i] * p * p};
      for (int k = 0; k < 5; ++k) {
        rows_[2 * i][k] = row[k].real();
        rows_[2 * i + 1][k] = row[k].imag();
      }
    }
  }
  // Least-squares coefficients b0 b1 b2 a1 a2 for the right-hand sides.
  bool Solve(const std::array<Wide, 3>& right, std::array<long double, 5>& c) const {
    std::array<long double, 5 * 6> normal{};
    for (std::size_t r = 0; r < 6; ++r) {
      long double b = r % 2 == 0 ? right[r / 2].real() : right[r / 2].imag();
      for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) normal[i * 6 + j] += rows_[r][i] * rows_[r][j];
        normal[i * 6 + 5] += rows_[r][i] * b;
      }
    }
    return SolveByElimination(5, normal.data(), c.data());
  }

 private:
  long double rows_[6][5] = {};
};

StageSensitivity StageFigures(const BlockModel& model, BlockSolver& solver, const StageSpan& span,
                              const SecondOrder& fit) {
  StageSensitivity result;
  if (span.input < 0 || !fit.fitted || !fit.stable || !(fit.f0 > 0)) return result;
  const double w0 = kTwoPi * fit.f0;
  const std::size_t nodes = static_cast<std::size_t>(model.node_count);
  const std::size_t first = span.first_part, count = span.end_part - span.first_part;
  std::array<Wide, 3> t;
  std::vector<std::array<Wide, 3>> dt(count);
  std::vector<Complex> d;
  for (std::size_t i = 0; i < 3; ++i) {
    Complex s(0, kSamplePoints[i] * w0);
    if (!solver.Solve(s, model.nominal, true)) return result;
    solver.Derivatives(s, model.nominal, d);
    Complex in = solver.voltage(span.input), out = solver.voltage(span.output);
    if (in == Complex(0)) return result;
    Complex ratio = out / in;
    t[i] = Wide(ratio.real(), ratio.imag());
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t p = first + k;
      Complex slope = (d[p * nodes + span.output] - ratio * d[p * nodes + span.input]) / in;
      dt[k][i] = Wide(slope.real(), slope.imag());
    }
  }
  SectionSystem system(t);
  std::array<long double, 5> c;
  if (!system.Solve(t, c) || !(c[3] > 0) || !(c[4] > 0)) return result;
  // The gain is the numerator term the fit named, over its denominator term.
  const int numerator = fit.type == StageType::kLowPass    ? 0
                        : fit.type == StageType::kHighPass ? 2
                                                           : 1;
  const int denominator = fit.type == StageType::kHighPass   ? 4
                          : fit.type == StageType::kBandPass ? 3
                                                             : -1;
  for (std::size_t k = 0; k < count; ++k) {
    // d(T D) = dT D + T dD: the same system, with dT D on the right.
    std::array<Wide, 3> right;
    for (std::size_t i = 0; i < 3; ++i) {
      Wide p(0, kSamplePoints[i]);
      right[i] = dt[k][i] * (1.0L + c[3] * p + c[4] * p * p);
    }
    std::array<long double, 5> dc;
    if (!system.Solve(right, dc)) return StageSensitivity{};
    StagePartSensitivity part;
    part.part = first + k;
    part.f0 = static_cast<double>(-0.5L * dc[4] / c[4]);
    part.q = static_cast<double>(0.5L * dc[4] / c[4] - dc[3] / c[3]);
    long double gain = dc[numerator] / c[numerator];
    if (denominator >= 0) gain -= dc[denominator] / c[denominator];
    part.gain = static_cast<double>(gain);
    result.parts.push_back(part);
  }
  result.known = true;
  return result;
}

}  // namespace

BlockSensitivity Sensitivities(const BlockModel& model, const std::vector<SecondOrder>& stages) {
  BlockSensitivity result;
  BlockSolver solver(model, SolveMode::kSections);
  for (std::size_t k = 0; k < model.stages.size(); ++k)
    result.stages.push_back(k < stages.size()
                                ? StageFigures(model, solver, model.stages[k], stages[k])
                                : StageSensitivity{});
  return result;
}

}  // namespace morvane::sim
