#include "sim/choose/stage_candidates.h"

#include <algorithm>
#include <cmath>

#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

// R3 and R4 of one gain: every in-range pair with that ratio.
struct GainOption {
  double ratio = 0;  // R4 / R3; 0 for a unity-gain stage
  std::vector<std::pair<const StandardValue*, const StandardValue*>> pairs;
};

std::vector<GainOption> GainOptions(const std::vector<StandardValue>& resistors, double gain,
                                    double bound, std::size_t most) {
  struct Entry {
    double ratio;
    const StandardValue *r3, *r4;
  };
  std::vector<Entry> entries;
  for (const StandardValue& r3 : resistors) {
    double low = r3.value * (gain * (1 - bound) - 1), high = r3.value * (gain * (1 + bound) - 1);
    auto from =
        std::lower_bound(resistors.begin(), resistors.end(), low,
                         [](const StandardValue& member, double v) { return member.value < v; });
    for (auto r4 = from; r4 != resistors.end() && r4->value <= high; ++r4)
      entries.push_back({r4->value / r3.value, &r3, &*r4});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.ratio < b.ratio; });
  std::vector<GainOption> options;
  for (const Entry& entry : entries) {
    if (options.empty() || std::fabs(entry.ratio / options.back().ratio - 1) > 1e-12)
      options.push_back({entry.ratio, {}});
    options.back().pairs.emplace_back(entry.r3, entry.r4);
  }
  std::stable_sort(options.begin(), options.end(), [&](const GainOption& a, const GainOption& b) {
    return std::fabs(1 + a.ratio - gain) < std::fabs(1 + b.ratio - gain);
  });
  if (options.size() > most) options.resize(most);
  return options;
}

// How far outside its range a value lies, in decades.
double Outside(double value, double low, double high) {
  if (value < low) return std::log10(low / value);
  if (value > high) return std::log10(value / high);
  return 0;
}

class StageSearcher {
 public:
  StageSearcher(const StageRoles& roles, const SallenKeyValues& file_values,
                const StageTarget& target, const StageSearch& search)
      : roles_(roles),
        file_(file_values),
        target_(target),
        search_(search),
        ideal_(TargetResponse(target.f0, target.q, target.gain, target.high_pass)) {}

  std::vector<StageChoice> Run(int keep, StageMiss& miss) {
    const std::vector<StandardValue> resistors =
        search_.resistors->Between(search_.ranges.r_low, search_.ranges.r_high);
    std::vector<GainOption> gains;
    if (roles_.unity())
      gains.push_back({});
    else
      gains = GainOptions(resistors, target_.gain, search_.bound, search_.keep_capacitors ? 24 : 8);
    if (gains.empty()) {
      miss.why = "no R3/R4 pair from " +
                 RangeText(search_.ranges.r_low, search_.ranges.r_high, "ohm") +
                 " gives the gain " + ShortText(target_.gain, 6) + " within " +
                 ShortText(search_.bound * 100, 3) + " %";
      return {};
    }
    StandardValue file_c1{search_.capacitors->TextOf(file_.c1), file_.c1};
    StandardValue file_c2{search_.capacitors->TextOf(file_.c2), file_.c2};
    Try(file_c1, file_c2, gains);
    if (!search_.keep_capacitors) {
      const std::vector<StandardValue> capacitors =
          search_.capacitors->Between(search_.ranges.c_low, search_.ranges.c_high);
      for (const StandardValue& c1 : capacitors)
        for (const StandardValue& c2 : capacitors)
          if (c1.text != file_c1.text || c2.text != file_c2.text) Try(c1, c2, gains);
    }
    std::sort(accepted_.begin(), accepted_.end(), [](const StageChoice& a, const StageChoice& b) {
      return a.score != b.score ? a.score < b.score : a.Key() < b.Key();
    });
    std::vector<StageChoice> kept;
    const StageChoice* straying = nullptr;
    for (StageChoice& choice : accepted_) {
      if (static_cast<int>(kept.size()) >= keep) break;
      bool seen = false;
      for (const StageChoice& other : kept) seen = seen || other.Key() == choice.Key();
      if (seen) continue;
      choice.sweep_db = SweepDeviation(choice.values);
      if (choice.sweep_db <= search_.sweep_bound_db)
        kept.push_back(choice);
      else if (!straying || choice.sweep_db < straying->sweep_db)
        straying = &choice;
    }
    if (kept.empty()) {
      miss.found = straying || nearest_badness_ < INFINITY;
      miss.nearest = straying ? *straying : nearest_;
      if (straying)
        miss.why = "every choice that does strays more than " +
                   ShortText(search_.sweep_bound_db, 3) +
                   " dB from it somewhere in the sweep (the nearest by " +
                   ShortText(straying->sweep_db, 3) + " dB)";
      else if (!miss.found)
        miss.why = "no resistor values solve the stage with these capacitors";
    }
    return kept;
  }

 private:
  void Try(const StandardValue& c1, const StandardValue& c2, const std::vector<GainOption>& gains) {
    for (const GainOption& gain : gains) {
      const double k = 1 + gain.ratio;
      for (auto [r1_exact, r2_exact] :
           SolveResistors(target_.f0, target_.q, k, c1.value, c2.value, target_.high_pass)) {
        // Two members either side of R1 give R2 values that land nearer their
        // series, which is where a faithful pair is found at 1 %.
        // With the capacitors fixed only the resistors are left to land near
        // f0 and Q: look further along the series.
        const int reach = search_.keep_capacitors ? 3 : 2;
        Neighbours r1s = search_.resistors->Around(r1_exact, reach);
        for (int i = 0; i < r1s.count; ++i) {
          const StandardValue& r1 = *r1s.member[i];
          // R2 near its own exact value, and near what keeps f0 with this R1.
          Neighbours r2s[2] = {
              search_.resistors->Around(r2_exact, reach - 1),
              search_.resistors->Around(r1_exact * r2_exact / r1.value, reach - 1)};
          const StandardValue* tried[4 * Neighbours::kMostReach] = {};
          int count = 0;
          for (const Neighbours& around : r2s)
            for (int j = 0; j < around.count; ++j) {
              if (std::find(tried, tried + count, around.member[j]) != tried + count) continue;
              tried[count++] = around.member[j];
              Evaluate(r1, *around.member[j], c1, c2, gain);
            }
        }
      }
    }
  }

  void Evaluate(const StandardValue& r1, const StandardValue& r2, const StandardValue& c1,
                const StandardValue& c2, const GainOption& gain) {
    StageChoice choice;
    choice.r1 = r1;
    choice.r2 = r2;
    choice.c1 = c1;
    choice.c2 = c2;
    choice.values.r1 = r1.value;
    choice.values.r2 = r2.value;
    choice.values.c1 = c1.value;
    choice.values.c2 = c2.value;
    choice.values.unity = roles_.unity();
    if (!roles_.unity()) PickGainPair(choice, gain);
    Quadratic h = StageResponse(choice.values, target_.high_pass);
    choice.f0_error = h.F0() / target_.f0 - 1;
    choice.q_error = h.Q() / target_.q - 1;
    choice.gain_error = h.gain / target_.gain - 1;
    double worst = std::max(
        {std::fabs(choice.f0_error), std::fabs(choice.q_error), std::fabs(choice.gain_error)});
    const PartRanges& range = search_.ranges;
    double outside =
        Outside(r1.value, range.r_low, range.r_high) + Outside(r2.value, range.r_low, range.r_high);
    if (!search_.keep_capacitors)
      outside += Outside(c1.value, range.c_low, range.c_high) +
                 Outside(c2.value, range.c_low, range.c_high);
    choice.in_range = outside == 0;
    bool faithful = h.b > 0 && worst <= search_.bound;
    if (faithful && choice.in_range) {
      choice.score = Score(choice.values);
      accepted_.push_back(choice);
      return;
    }
    double badness = (h.b > 0 ? worst / search_.bound : INFINITY) + 10 * outside;
    if (badness < nearest_badness_) {
      nearest_badness_ = badness;
      nearest_ = choice;
    }
  }

  // The pair of this ratio whose parallel resistance is nearest the one the
  // op-amp's other input sees, so its bias currents meet equal resistances.
  void PickGainPair(StageChoice& choice, const GainOption& gain) const {
    double wanted =
        search_.balance_inputs
            ? (target_.high_pass ? choice.values.r1 : choice.values.r1 + choice.values.r2)
            : file_.r3 * file_.r4 / (file_.r3 + file_.r4);
    double best = INFINITY;
    for (auto [r3, r4] : gain.pairs) {
      double parallel = r3->value * r4->value / (r3->value + r4->value);
      double distance = std::fabs(std::log(parallel / wanted));
      if (distance < best) {
        best = distance;
        choice.r3 = *r3;
        choice.r4 = *r4;
      }
    }
    choice.values.r3 = choice.r3.value;
    choice.values.r4 = choice.r4.value;
  }

  double SweepDeviation(const SallenKeyValues& values) const {
    Quadratic h = StageResponse(values, target_.high_pass);
    double worst = 0;
    for (double hz : search_.sweep)
      worst = std::max(worst, std::fabs(h.GainDb(hz) - ideal_.GainDb(hz)));
    return worst;
  }

  // Sum over the check's frequencies of the squared dB error plus the
  // variance of the gain in dB, to first order in each part's spread
  // (uniform within t: variance t^2 / 3).
  double Score(const SallenKeyValues& values) const {
    double total = 0;
    for (double hz : search_.frequencies) {
      double db = StageResponse(values, target_.high_pass).GainDb(hz);
      double offset = db - ideal_.GainDb(hz);
      total += offset * offset;
      double* parts[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
      SallenKeyValues moved = values;
      parts[0] = &moved.r1;
      parts[1] = &moved.r2;
      parts[2] = &moved.c1;
      parts[3] = &moved.c2;
      if (!values.unity) {
        parts[4] = &moved.r3;
        parts[5] = &moved.r4;
      }
      for (int p = 0; p < 6; ++p) {
        if (!parts[p]) continue;
        double tolerance =
            p == 2 || p == 3 ? search_.capacitor_tolerance : search_.resistor_tolerance;
        if (tolerance == 0) continue;
        const double step = 1e-4;
        double saved = *parts[p];
        *parts[p] = saved * (1 + step);
        double slope = (StageResponse(moved, target_.high_pass).GainDb(hz) - db) / step;
        *parts[p] = saved;
        total += slope * slope * tolerance * tolerance / 3;
      }
    }
    return total;
  }

  const StageRoles& roles_;
  const SallenKeyValues& file_;
  const StageTarget& target_;
  const StageSearch& search_;
  const Quadratic ideal_;
  std::vector<StageChoice> accepted_;
  StageChoice nearest_;
  double nearest_badness_ = INFINITY;
};

}  // namespace

std::string StageChoice::Key() const {
  return r1.text + "/" + r2.text + "/" + r3.text + "/" + r4.text + "/" + c1.text + "/" + c2.text;
}

std::vector<StageChoice> StageCandidates(const StageRoles& roles,
                                         const SallenKeyValues& file_values,
                                         const StageTarget& target, const StageSearch& search,
                                         int keep, StageMiss& miss) {
  return StageSearcher(roles, file_values, target, search).Run(keep, miss);
}

}  // namespace morvane::sim
