#pragma once

#include "design/capacitor_choice.h"
#include "design/stage_design.h"

namespace morvane {

// C chosen once for every capacitor, then each stage printed and kept.
DesignValues DesignHighPassStages(const StageDesign& design, CapacitorMode mode);

}  // namespace morvane
