/*
 * Prints the component values of a value set, stage by stage, on the channel it is given. The
 * filter kind decides which capacitors are shown, and PrintResistors then continues the same line.
 */
#include "output/component_listing.h"

#include "design/stage_printout.h"
#include "format/value_text.h"

namespace morvane {

namespace {

void PrintLabelled(PrintChannel& out, const char* label, float value, Separator after) {
  PrintText(out, label, Separator::kAdjacent);
  PrintNumber(out, value, after);
}

}  // namespace

void PrintComponentListing(PrintChannel& out, const ValueSet& set, FilterKind kind) {
  PrintText(out, "FILTER CIRCUIT", Separator::kEndOfLine);
  PrintText(out, "C in nF, R in ohms", Separator::kEndOfLine);
  // Raised before it is printed, so stages count from 1. An empty set prints the two title lines
  // alone.
  int number = 0;
  for (const StageValues& stage : set.stages) {
    PrintText(out, "--- Stage", Separator::kAdjacent);
    PrintNumber(out, static_cast<float>(++number), Separator::kEndOfLine);
    if (kind == FilterKind::kLowPass) {
      PrintLabelled(out, "C1:", format::Nanofarads(stage.c1), Separator::kNextZone);
      PrintLabelled(out, "C2:", format::Nanofarads(stage.c2), Separator::kNextZone);
    } else {
      // A high-pass stage shows c1 only, under a label without a number.
      PrintLabelled(out, "C:", format::Nanofarads(stage.c1), Separator::kAdjacent);
    }
    PrintResistors(out, stage, "R4:");
  }
}

}  // namespace morvane
