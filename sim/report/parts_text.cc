/*
 * Turns the record of a block's parts into one phrase: the tolerances drawn, where they came from,
 * what was held and the distribution. PartsText first sorts resistors and capacitors into lists,
 * then builds the phrase from those lists. Tolerances writes the figures for each kind that has
 * some.
 */
#include "sim/report/parts_text.h"

#include <vector>

#include "sim/read/text_util.h"

namespace morvane::sim {

namespace {

// "1 %", "1 % and 5 %": the tolerances drawn, smallest first.
std::string Tolerances(const std::vector<double>& tolerances) {
  std::string text;
  // Tolerances are fractions and keep the caller's order: 0.01, 0.02 and 0.05 give "1 %, 2 % and 5
  // %".
  for (std::size_t i = 0; i < tolerances.size(); ++i)
    text += (i == 0 ? "" : i + 1 == tolerances.size() ? " and " : ", ") +
            ShortText(tolerances[i] * 100, 4) + " %";
  return text;
}

}  // namespace

std::string PartsText(const PartsBought& bought) {
  struct Kind {
    const char* name;
    const KindBought& parts;
    const char* option;
  };
  std::vector<std::string> drawn, held, from_options;
  bool any_tagged = false;
  for (const Kind& kind : {Kind{"resistors", bought.resistors, "--res-tolerance"},
                           Kind{"capacitors", bought.capacitors, "--cap-tolerance"}}) {
    // Noted before the empty test, so a held kind is named though it adds nothing to drawn.
    if (kind.parts.held) held.push_back(kind.name);
    if (kind.parts.tolerances.empty()) continue;
    drawn.push_back(std::string(kind.name) + " " + Tolerances(kind.parts.tolerances));
    if (kind.parts.as_tagged)
      any_tagged = true;
    else
      from_options.push_back(kind.option);
  }
  if (drawn.empty()) return "no part drawn (no tolerance tags): every trial is the nominal circuit";
  std::string text = drawn.front();
  // In a mix, from_options has one entry, the untagged kind's: "resistors 1 % (as tagged) and
  // capacitors 5 % (--cap-tolerance)". With neither tagged it has two, so both indexes exist.
  if (drawn.size() == 2) {
    // The source of each figure, once for both where they share it.
    if (any_tagged && !from_options.empty())
      text += " (" + (bought.resistors.as_tagged ? std::string("as tagged") : from_options.front()) +
              ") and " + drawn.back() + " (" +
              (bought.capacitors.as_tagged ? std::string("as tagged") : from_options.front()) + ")";
    else
      text += " and " + drawn.back() + " (" +
              (any_tagged ? std::string("as tagged") : from_options[0] + ", " + from_options[1]) +
              ")";
  } else {
    text += " (" + (any_tagged ? std::string("as tagged") : from_options.front()) + ")";
  }
  if (!held.empty()) text += ", " + held.front() + " held at their values (--vary resistors)";
  text += bought.distribution == Distribution::kNormal
              ? ", normal (sigma a third of the tolerance, cut at it)"
              : ", uniform";
  return text;
}

}  // namespace morvane::sim
