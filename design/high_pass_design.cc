/*
 * Designs a high-pass filter around one capacitance that serves every stage, so it is settled
 * first and tested against all of them. Each stage is then computed, checked, stored and printed
 * before the next begins; a failure in a later stage leaves the earlier ones on the console.
 */
#include "design/high_pass_design.h"

#include "ask/console_channel.h"
#include "design/stage_formulas.h"
#include "design/stage_printout.h"
#include "design/usable_values.h"
#include "values/print_item.h"

namespace morvane {

namespace {

// c_nf comes separately because the stage holds its capacitances in farads.
void PrintStageLine(ConsoleChannel& out, float c_nf, const StageValues& stage) {
  PrintText(out, "C:", Separator::kAdjacent);
  PrintNumber(out, c_nf, Separator::kNextZone);
  PrintResistors(out, stage, "R4:");
}

}  // namespace

DesignValues DesignHighPassStages(const StageDesign& design, CapacitorMode mode) {
  const FilterSpec& filter = design.filter;
  const float c_nf =
      ChooseCommonCapacitor(design.console, FilterKind::kHighPass, mode, filter.fc, design.e12,
                            [&](float c) { return IsUsableHighPassC(filter, design.table, c); });
  ConsoleChannel out(design.console);
  DesignValues values;
  values.reserve(static_cast<std::size_t>(filter.stages));
  for (int k = 1; k <= filter.stages; ++k) {
    PrintStageHeading(out, k);
    const HighPassStage stage =
        DesignHighPassStage(design.table(filter.stages, k), filter.stage_gain, filter.w, c_nf);
    // Must precede storing and printing, so that no infinite value gets out.
    RequireFinite(stage);
    values.push_back(StoredValues(stage));
    PrintStageLine(out, c_nf, values.back());
  }
  return values;
}

}  // namespace morvane
