#pragma once

#include "design/capacitor_choice.h"
#include "design/stage_design.h"

namespace morvane {

// C2 chosen once, then for each stage C1 chosen (and, when the capacitors
// are specified, chosen again while the user asks to), the stage printed and
// kept.
DesignValues DesignLowPassStages(const StageDesign& design, CapacitorMode mode);

}  // namespace morvane
