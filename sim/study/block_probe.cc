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
