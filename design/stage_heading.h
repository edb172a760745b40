#pragma once

#include "values/print_item.h"

namespace morvane {

// "Stage" and the stage number, the line that opens each stage's printout.
void PrintStageHeading(PrintChannel& out, int stage);

}  // namespace morvane
