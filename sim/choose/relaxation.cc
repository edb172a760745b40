/*
 * Searches again for a stage's parts with one rule loosened at a time and records what each
 * loosening would give. Every Try function copies the original search, changes the copy and asks
 * BestWith for a choice, stopping at its first success. Each therefore adds at most one entry to
 * the shared vector, and the call order in Relaxations sets the order of the entries. Only the
 * stage error step uses the nearest miss, to decide where to start.
 */
#include "sim/choose/relaxation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/read/engineering_text.h"
#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

// The steps a range is widened by, one at a time, up to the series' ends.
constexpr double kWidenings[] = {1.5, 2.2, 3.3, 4.7, 10, 22, 47, 100, 1000};

std::string JoinedWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text.push_back(' ');
    text.append(word);
  }
  return text;
}

// The best choice with the search changed, if any.
bool BestWith(const StageRoles& roles, const SallenKeyValues& file_values,
              const StageTarget& target, const StageSearch& search, StageChoice& best) {
  StageMiss miss;
  std::vector<StageChoice> choices = StageCandidates(roles, file_values, target, search, 1, miss);
  // On failure `best` is left as it was, so callers read it only after a true return.
  if (choices.empty()) return false;
  best = choices.front();
  return true;
}

// In a unity-gain stage r3 and r4 are unused, and counting them as 0 keeps them from ever being
// the maximum.
double LargestResistor(const StageChoice& c) {
  return std::max({c.values.r1, c.values.r2, c.values.unity ? 0 : c.values.r3,
                   c.values.unity ? 0 : c.values.r4});
}

// Here a 0 would win the minimum, so the unused r3 and r4 are left out instead.
double SmallestResistor(const StageChoice& c) {
  double least = std::min(c.values.r1, c.values.r2);
  if (!c.values.unity) least = std::min({least, c.values.r3, c.values.r4});
  return least;
}

// The upper limit is raised first, and the lower one is tried only if no higher limit helps. Each
// factor applies to the original limit, not to the previous step: from 100k the limits tried are
// 150k, 220k, 330k and so on.
void TryResistorRange(const StageRoles& roles, const SallenKeyValues& file_values,
                      const StageTarget& target, const StageSearch& search,
                      std::vector<Relaxation>& relaxations) {
  StageChoice best;
  for (double widen : kWidenings) {
    StageSearch wider = search;
    wider.ranges.r_high = std::min(search.ranges.r_high * widen, search.resistors->highest());
    if (BestWith(roles, file_values, target, wider, best)) {
      // The option names the largest resistor actually used, not the widened limit: if a 150k
      // limit yields a stage whose largest part is 130k, the text says 130k.
      const double needed = LargestResistor(best);
      relaxations.push_back({"--r-max " + OptionValueText(needed, false),
                             "resistors up to " + EngineeringText(needed, "Ω"), best});
      return;
    }
    // Once the limit reaches the top of the series, larger factors would only repeat the same
    // search.
    if (wider.ranges.r_high >= search.resistors->highest()) break;
  }
  for (double widen : kWidenings) {
    StageSearch wider = search;
    wider.ranges.r_low = std::max(search.ranges.r_low / widen, search.resistors->lowest());
    if (BestWith(roles, file_values, target, wider, best)) {
      const double needed = SmallestResistor(best);
      relaxations.push_back({"--r-min " + OptionValueText(needed, false),
                             "resistors down to " + EngineeringText(needed, "Ω"), best});
      return;
    }
    if (wider.ranges.r_low <= search.resistors->lowest()) break;
  }
}

void TryBalance(const StageRoles& roles, const SallenKeyValues& file_values,
                const StageTarget& target, const StageSearch& search,
                std::vector<Relaxation>& relaxations) {
  // There is nothing to relax without R3 and R4, with the balance rule off, or with a balance of
  // 0, which already accepts any.
  if (roles.unity() || !search.balance_inputs || search.balance == 0) return;
  StageChoice best;
  // Goes from tight to loose, with 0, meaning no limit, as the last resort.
  for (double factor : {2.0, 3.0, 0.0}) {
    // A factor no larger than the present one would not loosen anything: with a balance of 2, the
    // factors tried are 3 and then 0.
    if (factor != 0 && factor <= search.balance) continue;
    StageSearch looser = search;
    looser.balance = factor;
    if (BestWith(roles, file_values, target, looser, best)) {
      relaxations.push_back(
          {"--bias-balance " + ShortText(factor, 3),
           factor == 0 ? "R3 || R4 at any balance"
                       : "R3 || R4 within " + ShortText(factor, 3) + " x the + input's resistance",
           best});
      return;
    }
  }
}

void TryCapacitors(const StageRoles& roles, const SallenKeyValues& file_values,
                   const StageTarget& target, const StageSearch& search,
                   std::vector<Relaxation>& relaxations) {
  StageChoice best;
  // While capacitors are kept, freeing them is the only relaxation tried; their range is widened
  // only when they were already free.
  if (search.keep_capacitors) {
    StageSearch free = search;
    free.keep_capacitors = false;
    if (BestWith(roles, file_values, target, free, best))
      relaxations.push_back({"no --keep-capacitors", "capacitors chosen from E12", best});
    return;
  }
  for (double widen : kWidenings) {
    StageSearch wider = search;
    // Both ends move together, unlike the resistor range, since the two capacitors may need to
    // spread in opposite directions.
    wider.ranges.c_low = std::max(search.ranges.c_low / widen, search.capacitors->lowest());
    wider.ranges.c_high = std::min(search.ranges.c_high * widen, search.capacitors->highest());
    if (BestWith(roles, file_values, target, wider, best)) {
      const double low = std::min(best.values.c1, best.values.c2),
                   high = std::max(best.values.c1, best.values.c2);
      std::vector<std::string> options;
      // Only a limit the choice really crosses is named. With a range of 1n to 100n, a choice of
      // 680p and 10n gives just "--c-min 680p". The 1e-12 slack keeps a value sitting on the limit
      // from counting as outside it.
      if (low < search.ranges.c_low * (1 - 1e-12))
        options.push_back("--c-min " + OptionValueText(low, true));
      if (high > search.ranges.c_high * (1 + 1e-12))
        options.push_back("--c-max " + OptionValueText(high, true));
      relaxations.push_back(
          {JoinedWords(options), "capacitors " + RangeText(low, high, "F"), best});
      return;
    }
  }
}

void TryStageError(const StageRoles& roles, const SallenKeyValues& file_values,
                   const StageTarget& target, const StageSearch& search, const StageMiss& miss,
                   std::vector<Relaxation>& relaxations) {
  // Without a nearest miss there is no error to start from.
  if (!miss.found) return;
  const StageFidelity& near = miss.nearest.fidelity;
  double worst =
      std::max({std::fabs(near.f0_error), std::fabs(near.q_error), std::fabs(near.gain_error)});
  // The nearest miss's worst error, rounded up to a tenth of a percent, and
  // the sweep bound that follows from it.
  // Only as far as three times the bound: beyond it the stage would no
  // longer be the exact one's.
  const double most = std::min(49.0, 300 * search.bound.relative);
  // A worst error of 0.0123 starts at 1.3 %. With a bound of 1 % the ceiling is 3 %, so 1.3, 1.95
  // and 2.925 are tried and the next step is too large. The 1e-9 keeps rounding noise from pushing
  // an exact tenth up to the next.
  for (double percent = std::ceil(worst * 1000 - 1e-9) / 10; percent <= most; percent *= 1.5) {
    const double relative = percent / 100;
    // Anything within the present bound relaxes nothing: with a bound of 1 %, a start at 0.8 % is
    // passed over and 1.2 % is the first tried.
    if (relative <= search.bound.relative) continue;
    StageSearch looser = search;
    looser.bound.relative = relative;
    // The sweep bound is the same relative error as a gain ratio in dB, so 1.3 % allows about
    // 0.112 dB.
    looser.bound.sweep_db = 20 * std::log10(1 + relative);
    StageChoice best;
    if (BestWith(roles, file_values, target, looser, best)) {
      relaxations.push_back({"--stage-error " + ShortText(percent, 3),
                             "f0, Q and gain within " + ShortText(percent, 3) + " %", best});
      return;
    }
  }
}

}  // namespace

// The tables run from the largest scale down, and the first one the value reaches is used, so
// 220000 gives "220k" and 680e-12 gives "680p". The 1e-9 slack lets a value a rounding error below
// 1000 print as "1k". Six significant digits are kept. Resistors under 1k get no suffix, and
// capacitors below every scale are written in "f".
std::string OptionValueText(double value, bool capacitor) {
  static const std::pair<double, const char*> kResistor[] = {{1e9, "G"}, {1e6, "MEG"}, {1e3, "k"}};
  static const std::pair<double, const char*> kCapacitor[] = {
      {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}, {1e-15, "f"}};
  auto scaled = [](double x, double scale, const char* suffix) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", x / scale);
    return std::string(buffer) + suffix;
  };
  if (capacitor) {
    for (const auto& [scale, suffix] : kCapacitor)
      if (value >= scale * (1 - 1e-9)) return scaled(value, scale, suffix);
    return scaled(value, 1e-15, "f");
  }
  for (const auto& [scale, suffix] : kResistor)
    if (value >= scale * (1 - 1e-9)) return scaled(value, scale, suffix);
  return scaled(value, 1, "");
}

std::vector<Relaxation> Relaxations(const StageRoles& roles, const SallenKeyValues& file_values,
                                    const StageTarget& target, const StageSearch& search,
                                    const StageMiss& miss) {
  // Relaxations are never combined, so a stage that needs two rules loosened at once gets no
  // entry, and the list may be empty.
  std::vector<Relaxation> relaxations;
  TryResistorRange(roles, file_values, target, search, relaxations);
  TryBalance(roles, file_values, target, search, relaxations);
  TryCapacitors(roles, file_values, target, search, relaxations);
  TryStageError(roles, file_values, target, search, miss, relaxations);
  return relaxations;
}

}  // namespace morvane::sim
