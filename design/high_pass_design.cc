#include "design/stage_design.h"
#include "design/stage_formulas.h"
#include "design/stage_heading.h"
#include "design/usable_values.h"
#include "driver/input/console_channel.h"
#include "values/print_item.h"
#include "values/resistor_text.h"

namespace morvane {

namespace {

void PrintStageLine(ConsoleChannel& out, float c_nf, const HighPassStage& s) {
  PrintText(out, "C:", Separator::kAdjacent);
  PrintNumber(out, c_nf, Separator::kNextZone);
  PrintText(out, "R1:", Separator::kAdjacent);
  PrintNumber(out, s.r1, Separator::kNextZone);
  PrintText(out, "R2:", Separator::kAdjacent);
  PrintNumber(out, s.r2, Separator::kNextZone);
  PrintText(out, "R3:", Separator::kAdjacent);
  PrintText(out, ResistorText(s.r3).text, Separator::kNextZone);
  PrintText(out, "R4:", Separator::kAdjacent);
  PrintNumber(out, s.r4, Separator::kEndOfLine);
}

void Store(StageMatrix& m, int k, const HighPassStage& s) {
  m(kRowC1, k) = s.c;
  m(kRowC2, k) = s.c;
  m(kRowR1, k) = s.r1;
  m(kRowR2, k) = s.r2;
  m(kRowR3, k) = s.r3;
  m(kRowR4, k) = s.r4;
}

}  // namespace

void DesignHighPassStages(const StageDesign& design, CapacitorMode mode) {
  const FilterSpec& spec = design.spec;
  const float c_nf = ChooseCommonCapacitor(
      design.console, FilterKind::kHighPass, mode, spec.fc, design.e12,
      [&](float c) { return IsUsableHighPassC(spec, design.table, c); });
  ConsoleChannel out(design.console);
  for (int k = 1; k <= spec.stages; ++k) {
    PrintStageHeading(out, k);
    const HighPassStage stage =
        DesignHighPassStage(design.table(spec.stages, k), spec.stage_gain, spec.w, c_nf);
    RequireFinite(stage);
    PrintStageLine(out, c_nf, stage);
    Store(design.design_values, k, stage);
  }
}

}  // namespace morvane
