/*
 * Collects a new design's answers in a fixed order. Each helper loops until its own answer passes,
 * so MakeFilterSpec receives only accepted values and needs no checks of its own.
 */
#include "driver/specify_filter.h"

#include <cmath>

#include "ask/ask.h"
#include "ask/choice_letter.h"
#include "ask/console_channel.h"
#include "values/print_item.h"

namespace morvane {

namespace {

FilterKind AskFilterKind(Console& console) {
  for (;;) {
    const std::string letter = ChoiceLetter(AskText(console, "Filter type L)owpass, H)ighpass: "));
    if (letter == "L") return FilterKind::kLowPass;
    if (letter == "H") return FilterKind::kHighPass;
  }
}

int AskStages(Console& console) {
  for (;;) {
    // Rounding down comes before the range test: 4.9 becomes 4 and passes, 0.5 becomes 0 and is
    // asked again. The cast then only sees 1 to 4.
    const float answer = std::floor(AskNumber(console, "Number of stages (1-4): "));
    if (answer >= 1 && answer <= 4) return static_cast<int>(answer);
  }
}

float AskGain(Console& console) {
  for (;;) {
    ConsoleChannel out(console);
    PrintText(out, "Gain (", Separator::kAdjacent);
    PrintText(out, "\u2265", Separator::kAdjacent);
    const float gain = AskNumber(console, " 1): ");
    // A total gain of at least 1 keeps K at 1 or more, so K − 1 in the R3 formulas is not
    // negative.
    if (gain >= 1) return gain;
  }
}

float AskCutOff(Console& console, float pi) {
  for (;;) {
    const float fc = AskNumber(console, "Fc (Hz): ");
    if (IsUsableCutOff(fc, pi)) return fc;
  }
}

}  // namespace

FilterSpec SpecifyFilter(Console& console, float pi) {
  const FilterKind kind = AskFilterKind(console);
  const int stages = AskStages(console);
  const float gain = AskGain(console);
  const float fc = AskCutOff(console, pi);
  return MakeFilterSpec(kind, stages, gain, fc, pi);
}

}  // namespace morvane
