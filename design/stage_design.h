#pragma once

#include "design/butterworth_table.h"
#include "design/filter_spec.h"
#include "format/series.h"
#include "platform/console.h"
#include "values/stage_values.h"

namespace morvane {

// What the stage design reads.
struct StageDesign {
  Console& console;
  const FilterSpec& filter;
  const ButterworthTable& table;
  const format::Series& e12;
};

// Asks the capacitor mode, then designs and prints every stage; the stored
// values of the N stages.
DesignValues DesignStages(const StageDesign& design);

}  // namespace morvane
