/*
 * Writes a stage's heading as two items that share one line.
 */
#include "design/stage_heading.h"

namespace morvane {

void PrintStageHeading(PrintChannel& out, int stage) {
  PrintText(out, "Stage", Separator::kAdjacent);
  PrintNumber(out, static_cast<float>(stage), Separator::kEndOfLine);
}

}  // namespace morvane
