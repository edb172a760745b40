#include "output/component_listing.h"

#include "output/nanofarads.h"
#include "values/resistor_text.h"

namespace morvane {

namespace {

void PrintLabelled(PrintChannel& out, const char* label, float value, Separator after) {
  PrintText(out, label, Separator::kAdjacent);
  PrintNumber(out, value, after);
}

// R1 to R4, the part of the component line both layouts share.
void PrintResistors(PrintChannel& out, const StageMatrix& m, int stage) {
  PrintLabelled(out, "R1:", m(kRowR1, stage), Separator::kNextZone);
  PrintLabelled(out, "R2:", m(kRowR2, stage), Separator::kNextZone);
  PrintText(out, "R3:", Separator::kAdjacent);
  PrintText(out, ResistorText(m(kRowR3, stage)).text, Separator::kNextZone);
  PrintLabelled(out, "R4:", m(kRowR4, stage), Separator::kEndOfLine);
}

}  // namespace

void PrintComponentListing(PrintChannel& out, const ValueSet& set, int stages, FilterKind kind) {
  const StageMatrix& m = set.values;
  PrintText(out, "FILTER CIRCUIT", Separator::kEndOfLine);
  PrintText(out, "C in nF, R in ohms", Separator::kEndOfLine);
  for (int stage = 1; stage <= stages; ++stage) {
    PrintText(out, "--- Stage", Separator::kAdjacent);
    PrintNumber(out, static_cast<float>(stage), Separator::kEndOfLine);
    if (kind == FilterKind::kLowPass) {
      PrintLabelled(out, "C1:", Nanofarads(m(kRowC1, stage)), Separator::kNextZone);
      PrintLabelled(out, "C2:", Nanofarads(m(kRowC2, stage)), Separator::kNextZone);
    } else {
      PrintLabelled(out, "C:", Nanofarads(m(kRowC1, stage)), Separator::kAdjacent);
    }
    PrintResistors(out, m, stage);
  }
}

}  // namespace morvane
