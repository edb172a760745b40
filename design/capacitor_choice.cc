/*
 * Settles a design's capacitors in nF, from the E12 series or from typed answers. The mode is
 * asked once and passed to both choosers: the nearest branch returns at once, while the specify
 * branch repeats hint and prompt until a value passes. The shared capacitor has to be known before
 * C1, because the C1 limit is proportional to C2.
 */
#include "design/capacitor_choice.h"

#include "ask/ask.h"
#include "ask/choice_letter.h"
#include "ask/console_channel.h"
#include "design/filter_spec.h"
#include "values/nearest_standard.h"
#include "values/print_item.h"

namespace morvane {

namespace {

struct CommonCapacitorTexts {
  const char* result_label;
  const char* hint;
  const char* prompt;
};

constexpr CommonCapacitorTexts kLowPassTexts{"C2=", "C2 should be near", "C2 (nF): "};
constexpr CommonCapacitorTexts kHighPassTexts{"C=", "C should be near", "C (nF): "};

// "<text> <value> nF": the hint text, the number item, "nF".
void PrintHint(Console& console, const char* text, float value) {
  ConsoleChannel out(console);
  PrintText(out, text, Separator::kAdjacent);
  PrintNumber(out, value, Separator::kAdjacent);
  PrintText(out, "nF", Separator::kEndOfLine);
}

}  // namespace

CapacitorMode AskCapacitorMode(Console& console) {
  for (;;) {
    const std::string letter =
        ChoiceLetter(AskText(console, "S)pecify capacitors or use N)earest standard value? "));
    if (letter == "S") return CapacitorMode::kSpecify;
    if (letter == "N") return CapacitorMode::kNearest;
  }
}

float ChooseCommonCapacitor(Console& console, FilterKind kind, CapacitorMode mode, float fc,
                            const format::Series& e12, const CapacitanceTest& usable) {
  const CommonCapacitorTexts& texts =
      kind == FilterKind::kHighPass ? kHighPassTexts : kLowPassTexts;
  const float suggested = SuggestedCapacitance(fc);
  // A standard value is returned without consulting usable, which is applied to typed values.
  if (mode == CapacitorMode::kNearest) {
    const float capacitance = NearestStandard(suggested, Rounding::kNearest, e12);
    ConsoleChannel out(console);
    PrintText(out, texts.result_label, Separator::kAdjacent);
    PrintNumber(out, capacitance, Separator::kEndOfLine);
    return capacitance;
  }
  for (;;) {
    PrintHint(console, texts.hint, suggested);
    const float capacitance = AskNumber(console, texts.prompt);
    // The sign test comes first, so usable never receives zero or a negative number; NaN fails the
    // comparison and is asked for again.
    if (capacitance > 0 && usable(capacitance)) return capacitance;
  }
}

float ChooseC1(Console& console, CapacitorMode mode, float c1_limit, const format::Series& e12,
               const CapacitanceTest& usable) {
  if (mode == CapacitorMode::kNearest) return NearestStandard(c1_limit, Rounding::kNextLower, e12);
  for (;;) {
    PrintHint(console, "C1 should be <", c1_limit);
    const float c1 = AskNumber(console, "C1 (nF): ");
    // The limit itself is refused: with a limit of 10, typing 10 repeats the hint and the
    // question.
    if (c1 > 0 && c1 < c1_limit && usable(c1)) return c1;
  }
}

}  // namespace morvane
