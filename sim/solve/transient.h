// The response of any block to a unit step at its input, by integrating its
// nodal equations C x' + G x = 0 in time, section by section in cascade
// order: TR-BDF2 (a trapezoidal step to 2 - sqrt 2 of the way, then a
// second-order backward difference), which is of second order and damps
// what is stiff (an op-amp's pole far above the filter, a node without
// capacitance) instead of ringing as the trapezoidal rule alone would. The
// node voltages just after the step are those a backward-Euler step of a
// millionth of a time step reaches: the capacitors' charges kept, every
// other node where the step puts it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "sim/solve/block_model.h"

namespace morvane::sim {

// A block's equations made ready once, for stepping it many times.
class TransientSystem {
 public:
  explicit TransientSystem(const BlockModel& model);
  ~TransientSystem();
  TransientSystem(TransientSystem&&) noexcept;
  TransientSystem& operator=(TransientSystem&&) noexcept;

  // The output at t = 0+, h, 2h, ... samples x h (samples + 1 values), with
  // the block's nominal values, each sample `substeps` integration steps
  // after the one before; nothing when a section's system is singular.
  std::optional<std::vector<double>> StepResponse(double step_s, int samples, int substeps) const;

 private:
  struct Equations;
  std::unique_ptr<Equations> equations_;
};

// The same for one use.
std::optional<std::vector<double>> TransientStepResponse(const BlockModel& model, double step_s,
                                                         int samples, int substeps);

}  // namespace morvane::sim
