#include "output/component_listing.h"

#include "design/stage_printout.h"
#include "output/nanofarads.h"

namespace morvane {

namespace {

void PrintLabelled(PrintChannel& out, const char* label, float value, Separator after) {
  PrintText(out, label, Separator::kAdjacent);
  PrintNumber(out, value, after);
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
    PrintResistors(out, m(kRowR1, stage), m(kRowR2, stage), m(kRowR3, stage), m(kRowR4, stage),
                   "R4:");
  }
}

}  // namespace morvane
