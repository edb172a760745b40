#include "driver/specify_filter.h"

#include <cmath>

#include "ask/ask.h"
#include "ask/console_channel.h"
#include "design/design_constants.h"
#include "values/print_item.h"

namespace morvane {

namespace {

using Wide = long double;

FilterKind AskFilterKind(Console& console) {
  for (;;) {
    const std::string letter = ChoiceLetter(AskText(console, "Filter type L)owpass, H)ighpass: "));
    if (letter == "L") return FilterKind::kLowPass;
    if (letter == "H") return FilterKind::kHighPass;
  }
}

int AskStages(Console& console) {
  for (;;) {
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
    if (gain >= 1) return gain;
  }
}

float AskCutOff(Console& console, float pi) {
  for (;;) {
    const float fc = AskNumber(console, "Fc (Hz): ");
    if (IsUsableCutOff(fc, pi)) return fc;
  }
}

bool IsFiniteNonzero(float value) { return std::isfinite(value) && value != 0; }

}  // namespace

float StageGain(float gain, int stages) {
  return static_cast<float>(std::pow(static_cast<Wide>(gain), Wide{1} / stages));
}

float AngularFrequency(float fc, float pi) {
  return static_cast<float>(Wide{fc} * 2 * pi);
}

bool IsUsableCutOff(float fc, float pi) {
  return fc > 0 && IsFiniteNonzero(AngularFrequency(fc, pi)) &&
         IsFiniteNonzero(static_cast<float>(Wide{kSuggestionNumerator} / fc));
}

FilterSpec SpecifyFilter(Console& console, float pi) {
  FilterSpec filter;
  filter.kind = AskFilterKind(console);
  filter.stages = AskStages(console);
  filter.gain = AskGain(console);
  filter.stage_gain = StageGain(filter.gain, filter.stages);
  filter.fc = AskCutOff(console, pi);
  filter.w = AngularFrequency(filter.fc, pi);
  return filter;
}

}  // namespace morvane
