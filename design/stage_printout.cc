#include "design/stage_printout.h"

#include "values/resistor_text.h"

namespace morvane {

void PrintStageHeading(PrintChannel& out, int stage) {
  PrintText(out, "Stage", Separator::kAdjacent);
  PrintNumber(out, static_cast<float>(stage), Separator::kEndOfLine);
}

void PrintResistors(PrintChannel& out, float r1, float r2, float r3, float r4,
                    std::string_view r4_label) {
  PrintText(out, "R1:", Separator::kAdjacent);
  PrintNumber(out, r1, Separator::kNextZone);
  PrintText(out, "R2:", Separator::kAdjacent);
  PrintNumber(out, r2, Separator::kNextZone);
  PrintText(out, "R3:", Separator::kAdjacent);
  PrintText(out, ResistorText(r3).text, Separator::kNextZone);
  PrintText(out, r4_label, Separator::kAdjacent);
  PrintNumber(out, r4, Separator::kEndOfLine);
}

void StoreStage(StageMatrix& values, int stage, float c1, float c2, float r1, float r2,
                float r3, float r4) {
  values(kRowC1, stage) = c1;
  values(kRowC2, stage) = c2;
  values(kRowR1, stage) = r1;
  values(kRowR2, stage) = r2;
  values(kRowR3, stage) = r3;
  values(kRowR4, stage) = r4;
}

}  // namespace morvane
