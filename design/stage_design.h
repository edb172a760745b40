#pragma once

#include "design/butterworth_table.h"
#include "design/filter_spec.h"
#include "platform/console.h"
#include "values/series.h"
#include "values/stage_matrix.h"

namespace morvane {

// What the stage design reads and where it puts its results.
struct StageDesign {
  Console& console;
  const FilterSpec& filter;
  const ButterworthTable& table;
  const Series& e12;
  StageMatrix& design_values;  // columns 1 to N, rows 1 to 6, filled here
};

// Asks the capacitor mode, then designs, prints and stores every stage.
void DesignStages(const StageDesign& design);

}  // namespace morvane
