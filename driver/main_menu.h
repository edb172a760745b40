#pragma once

#include "design/filter_spec.h"
#include "driver/run_state.h"
#include "platform/console.h"
#include "values/stage_values.h"

namespace morvane {

// One design's state, replaced by the next design.
struct CurrentDesign {
  FilterSpec filter;
  DesignValues design_values;
};

enum class MenuExit { kNewFilter, kQuit };

// "N)ew filter, V)iew values, 1)% values, 5)% values, C)ircuit file, Q)uit? "
// until N or Q; V, 5, 1 and C carry out their command and ask again.
MenuExit MainMenu(Console& console, RunState& run, CurrentDesign& design);

}  // namespace morvane
