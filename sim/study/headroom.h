// How far each stage's op-amp output swings for the block's input (the
// source's volt, as every gain of the report), over the sweep: a stage's
// output can peak well above the block's own response, a high-Q stage
// first. With a signal, its largest output against the rails and the slew
// rate that output needs against the op-amp's.
#pragma once

#include <cmath>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"
#include "sim/study/block_probe.h"

namespace morvane::sim {

struct StageHeadroom {
  bool known = false;           // the stage has an op-amp output and the block is stable
  std::vector<double> gain_db;  // its op-amp's output over the input, at the sweep's frequencies
  double peak_db = NAN, peak_hz = NAN;  // the largest over the sweep, refined between its points
  // The largest 2 pi f |H(f)| over the sweep (1/s) and where: the slew rate
  // per volt of the input sine's peak.
  double slew_per_volt = NAN, slew_hz = NAN;
  // With a signal of RMS V at the input, its peak sqrt(2) V:
  bool judged = false;
  double peak_v = NAN;       // the output's largest amplitude
  double slew_needed = NAN;  // V/s, at slew_hz
  double rails_v = 0;        // the swing each side it is held against; 0 not given
  double slew_rate = 0;      // the op-amp's, V/s; 0 not given
  bool clips = false, slews = false;
  // The largest input RMS the rails and the slew rate both allow; NaN when
  // neither is given.
  double largest_signal_v = NAN;
};

// Appends each stage's output over the input (its size), from a solve of
// the whole block.
void RecordStageOutputs(const BlockModel& model, const BlockSolver& solver,
                        std::vector<std::vector<double>>& sizes);

// Each stage's headroom from its recorded sizes at `hz`, the peaks refined
// between the sweep's points by solves through the stage; the slew's only
// with slew_too.
std::vector<StageHeadroom> StageHeadrooms(const BlockModel& model, BlockProbe& probe,
                                          const std::vector<double>& hz,
                                          const std::vector<std::vector<double>>& sizes,
                                          bool slew_too);

// The verdicts for an input sine of signal_v RMS: each stage against the
// rails (0: not given) and against its op-amp's SR= (0: not given).
void JudgeSignal(const Block& block, const BlockModel& model, double signal_v, double rails_v,
                 std::vector<StageHeadroom>& stages);

}  // namespace morvane::sim
