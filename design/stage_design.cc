/*
 * Settles the capacitor mode before branching on the filter kind, so both designers receive it as
 * an argument and neither asks for it.
 */
#include "design/stage_design.h"

#include "design/capacitor_choice.h"
#include "design/high_pass_design.h"
#include "design/low_pass_design.h"

namespace morvane {

DesignValues DesignStages(const StageDesign& design) {
  const CapacitorMode mode = AskCapacitorMode(design.console);
  if (design.filter.kind == FilterKind::kHighPass) return DesignHighPassStages(design, mode);
  return DesignLowPassStages(design, mode);
}

}  // namespace morvane
