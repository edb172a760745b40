/*
 * Designs a low-pass filter in which all stages share C2 and each has its own C1. C2 is settled
 * first because every C1 limit is proportional to it. Within a stage, C1 is chosen, the parts are
 * computed and printed, and the user may then go back for another C1.
 */
#include "design/low_pass_design.h"

#include "ask/ask.h"
#include "ask/choice_letter.h"
#include "ask/console_channel.h"
#include "design/stage_formulas.h"
#include "design/stage_printout.h"
#include "design/usable_values.h"
#include "values/print_item.h"

namespace morvane {

namespace {

void PrintCapacitorLine(ConsoleChannel& out, float c1_nf, float c2_nf) {
  PrintText(out, "C1:", Separator::kAdjacent);
  PrintNumber(out, c1_nf, Separator::kNextZone);
  PrintText(out, "C2:", Separator::kAdjacent);
  PrintNumber(out, c2_nf, Separator::kEndOfLine);
}

bool WantsAnotherC1(Console& console, int k) {
  ConsoleChannel out(console);
  PrintText(out, "Try a different C1 for stage", Separator::kAdjacent);
  PrintNumber(out, static_cast<float>(k), Separator::kAdjacent);
  // Any answer that ChoiceLetter does not turn into "Y" counts as no.
  return ChoiceLetter(AskText(console, "? ")) == "Y";
}

}  // namespace

DesignValues DesignLowPassStages(const StageDesign& design, CapacitorMode mode) {
  const FilterSpec& filter = design.filter;
  const float c2_nf =
      ChooseCommonCapacitor(design.console, FilterKind::kLowPass, mode, filter.fc, design.e12,
                            [&](float c2) { return IsUsableLowPassC2(filter, design.table, c2); });
  ConsoleChannel out(design.console);
  DesignValues values;
  values.reserve(static_cast<std::size_t>(filter.stages));
  for (int k = 1; k <= filter.stages; ++k) {
    PrintStageHeading(out, k);
    const float a = design.table(filter.stages, k);
    // With a·a = 2, K = 1 and C2 = 10 nF the limit is 2 / 4 · 10 = 5 nF.
    const float c1_limit = LowPassC1Limit(a, filter.stage_gain, c2_nf);
    RequireFinite(c1_limit);
    // Overwritten on each round, so only the last C1 tried is stored for the stage.
    StageValues kept;
    for (;;) {
      const float c1_nf = ChooseC1(design.console, mode, c1_limit, design.e12, [&](float c1) {
        return IsUsableLowPassStage(DesignLowPassStage(a, filter.stage_gain, filter.w, c1, c2_nf));
      });
      PrintCapacitorLine(out, c1_nf, c2_nf);
      const LowPassStage stage = DesignLowPassStage(a, filter.stage_gain, filter.w, c1_nf, c2_nf);
      RequireFinite(stage);
      kept = StoredValues(stage);
      PrintResistors(out, kept, " R4:");
      // The mode is tested first, so nearest-value designs leave after one round without being
      // asked.
      if (mode == CapacitorMode::kNearest || !WantsAnotherC1(design.console, k)) break;
    }
    values.push_back(kept);
  }
  return values;
}

}  // namespace morvane
