/*
 * Lays out stage results on whichever PrintChannel the caller passes. The separator given with
 * each item shapes the line: values sit beside their labels, and R4 closes the row.
 */
#include "design/stage_printout.h"

#include "values/resistor_text.h"

namespace morvane {

void PrintStageHeading(PrintChannel& out, int stage) {
  PrintText(out, "Stage", Separator::kAdjacent);
  PrintNumber(out, static_cast<float>(stage), Separator::kEndOfLine);
}

void PrintResistors(PrintChannel& out, const StageValues& stage, std::string_view r4_label) {
  PrintText(out, "R1:", Separator::kAdjacent);
  PrintNumber(out, stage.r1, Separator::kNextZone);
  PrintText(out, "R2:", Separator::kAdjacent);
  PrintNumber(out, stage.r2, Separator::kNextZone);
  PrintText(out, "R3:", Separator::kAdjacent);
  // At a gain of exactly 1, R3 holds the 1e23 marker, which is why it goes through ResistorText.
  PrintText(out, ResistorText(stage.r3).text, Separator::kNextZone);
  PrintText(out, r4_label, Separator::kAdjacent);
  PrintNumber(out, stage.r4, Separator::kEndOfLine);
}

}  // namespace morvane
