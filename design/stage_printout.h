#pragma once

#include <string_view>

#include "values/print_item.h"
#include "values/stage_values.h"

namespace morvane {

// "Stage" and the stage number, the line that opens each stage's printout.
void PrintStageHeading(PrintChannel& out, int stage);

// "R1:", "R2:" and "R3:" each with its value and a zone step (R3 as its
// resistor text, " Open" for no resistor), then `r4_label` and R4, ending the
// line. The low-pass label is " R4:", the high-pass one "R4:".
void PrintResistors(PrintChannel& out, const StageValues& stage, std::string_view r4_label);

}  // namespace morvane
