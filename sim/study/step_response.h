// How a block answers a step at its input, as a filter is judged for pulses
// and settling: its overshoot, its rise time and its settling time, with the
// sampled curve. The designer's blocks are stepped exactly from their
// stages' closed forms (CascadeStepResponse), any other block by
// integrating its nodal equations (TransientStepResponse).
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "sim/solve/block_model.h"
#include "sim/solve/cascade_step.h"
#include "sim/solve/transient.h"

namespace morvane::sim {

// Points of the curve a report shows, after the one at t = 0+.
inline constexpr int kStepCurveIntervals = 200;

struct StepResponse {
  bool computed = false;
  std::string note;          // why there is none
  bool closed_form = false;  // stepped exactly; else integrated in time
  // The step's height at the output: the pass-band gain, V per V of step.
  double height = 0;
  double start = 0, final_value = 0;  // the output just after the step and once settled
  // The largest swing past the final value, away from where the output
  // started, in % of the height; NaN when the output ends where it starts
  // (a band-pass's step response has no such swing).
  double overshoot_percent = NAN;
  // From 10 % to 90 % of the way from start to final value (a low-pass's
  // rise, a high-pass's fall); 0 when the output starts beyond 90 %, NaN as
  // for the overshoot.
  double rise_s = NAN;
  // From then on within 1 % of the height about the final value.
  double settling_1pct_s = NAN;
  bool settled = false;  // within the window: else settling_1pct_s is NaN
  double window_s = 0;
  std::vector<double> time_s, output;  // kStepCurveIntervals + 1 points over the window
};

// A block's step response sampled at will: from the closed form where the
// block has it, else by integration, its equations made ready once.
class StepSampler {
 public:
  explicit StepSampler(const BlockModel& model);
  // The output at t = 0+, h, 2h, ... samples x h for a unit step at the
  // input; empty when a system is singular.
  std::vector<double> Samples(double step_s, int samples);
  // Whether the samples come from the closed form (after the first Samples).
  bool closed_form() const { return closed_form_; }
  // The slowest decay rate (1/s) where the closed form gives it.
  std::optional<double> SlowestDecay() const { return CascadeSlowestDecay(model_); }

 private:
  const BlockModel& model_;
  bool tried_ = false, closed_form_ = false;
  std::optional<TransientSystem> transient_;
};

// StepSampler's samples for one use.
std::vector<double> StepSamples(const BlockModel& model, double step_s, int samples,
                                bool& closed_form);

// The step response of a stable block, over a window that doubles from
// 4 / reference_hz until the output has settled in its first half.
// `passband_db` is the block's pass-band gain.
StepResponse StudyStepResponse(const BlockModel& model, double reference_hz, double passband_db);

}  // namespace morvane::sim
