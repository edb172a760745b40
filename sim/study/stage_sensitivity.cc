/*
 * Finds how a stage's f0, Q and gain answer to each of its resistors and capacitors. For each part
 * it hands SecondOrderSensitivity a response that solves the stage at three values of that part
 * and returns the transfer function with its derivative. The parts share one vector of values, so
 * the response must put the nominal value back on every way out.
 */
#include "sim/study/stage_sensitivity.h"

#include <numbers>
#include <optional>

#include "sim/study/gain_sensitivity.h"

namespace morvane::sim {

std::vector<PartFigures> StageSensitivities(const Block& block, const BlockModel& model,
                                            std::size_t stage, const SecondOrder& fit,
                                            BlockSolver& solver,
                                            const std::vector<std::string>& designators) {
  std::vector<PartFigures> figures;
  const StageSpan& span = model.stages[stage];
  if (span.input < 0 || !fit.fitted || !fit.stable || !(fit.f0 > 0)) return figures;
  std::vector<double> values = model.nominal;
  for (std::size_t p = span.first_part; p < span.end_part; ++p) {
    const Part& part = block.parts[p];
    if (part.kind != PartKind::kResistor && part.kind != PartKind::kCapacitor) continue;
    // The nominal value comes first because h[0] is returned as the response itself; 1000 is tried
    // as 1000, 1003 and 997.
    const double x[3] = {model.nominal[p], model.nominal[p] * 1.003, model.nominal[p] * 0.997};
    auto response = [&](Complex s) -> std::optional<std::pair<Complex, Complex>> {
      Complex h[3];
      for (int i = 0; i < 3; ++i) {
        values[p] = x[i];
        bool solved = solver.SolveThrough(s, values, span.output, true);
        Complex in = solver.voltage(span.input);
        if (!solved || in == Complex(0)) {
          values[p] = model.nominal[p];
          return std::nullopt;
        }
        h[i] = solver.voltage(span.output) / in;
      }
      values[p] = model.nominal[p];
      std::complex<long double> log_derivative = BilinearLogDerivative(x, h);
      Complex derivative(static_cast<double>(log_derivative.real()),
                         static_cast<double>(log_derivative.imag()));
      return std::pair{h[0], h[0] * derivative};
    };
    FigureSensitivity s = SecondOrderSensitivity(response, 2 * std::numbers::pi * fit.f0, fit.type);
    // Parts without a known result are left out, so a figure is matched to its part by line or
    // designator, not by position.
    if (s.known)
      figures.push_back(
          {part.line, part.kind == PartKind::kResistor, s.f0, s.q, s.gain, designators[p]});
  }
  return figures;
}

}  // namespace morvane::sim
