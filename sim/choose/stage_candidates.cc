#include "sim/choose/stage_candidates.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

std::string Signed(double relative) {
  return (relative >= 0 ? "+" : "") + ShortText(relative * 100, 3) + " %";
}

// Capacitors above this only where smaller ones cannot do: larger C0G and
// film parts are bulky and dear, and few are made at 1 %.
constexpr double kPreferredLargestCapacitor = 100e-9;

// One E12 step, the impedance levels a designer would call the same.
const double kImpedanceStep = std::log10(std::pow(10.0, 1.0 / 12));

struct GainPair {
  const StandardValue *r3, *r4;
  double parallel;
};

// R3 and R4 of one gain: every in-range pair with that ratio, by their
// parallel resistance.
struct GainOption {
  double ratio = 0;  // R4 / R3; 0 for a unity-gain stage
  std::vector<GainPair> pairs;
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
    const double parallel = entry.r3->value * entry.r4->value / (entry.r3->value + entry.r4->value);
    options.back().pairs.push_back({entry.r3, entry.r4, parallel});
  }
  std::stable_sort(options.begin(), options.end(), [&](const GainOption& a, const GainOption& b) {
    return std::fabs(1 + a.ratio - gain) < std::fabs(1 + b.ratio - gain);
  });
  if (options.size() > most) options.resize(most);
  return options;
}

// How far outside its range a value lies, in decades.
double Outside(double value, double low, double high) {
  if (value < low * (1 - 1e-12)) return std::log10(low / value);
  if (value > high * (1 + 1e-12)) return std::log10(value / high);
  return 0;
}

// The order of preference among choices of even yield: nearest the exact
// stage over the sweep (in steps of a tenth of the bound), then in
// impedance level (in E12 steps), then in balance.
std::tuple<long, long, double> Preference(const StageChoice& choice, double sweep_step) {
  return {std::lround(std::floor(choice.fidelity.sweep_db / sweep_step)),
          std::lround(std::floor(choice.impedance / kImpedanceStep)),
          choice.balance_ratio > 0 ? std::fabs(std::log(choice.balance_ratio)) : 0.0};
}

class StageSearcher {
 public:
  StageSearcher(const StageRoles& roles, const SallenKeyValues& file_values,
                const StageTarget& target, const StageSearch& search)
      : roles_(roles), file_(file_values), target_(target), search_(search) {}

  std::vector<StageChoice> Run(int keep, StageMiss& miss) {
    const std::vector<StandardValue> resistors =
        search_.resistors->Between(search_.ranges.r_low, search_.ranges.r_high);
    // A limit on the balance leaves only some ratios usable with a given
    // R1 and R2: look at more of them.
    const std::size_t ratios = (search_.keep_capacitors ? 24 : 8) * (balance_limited() ? 3 : 1);
    std::vector<GainOption> gains;
    if (roles_.unity())
      gains.push_back({});
    else
      gains = GainOptions(resistors, target_.gain, search_.bound.relative, ratios);
    if (gains.empty()) {
      miss.why = "no R3/R4 pair from " +
                 RangeText(search_.ranges.r_low, search_.ranges.r_high, "Ω") + " gives the gain " +
                 ShortText(target_.gain, 6) + " within " +
                 ShortText(search_.bound.relative * 100, 3) + " %";
      return {};
    }
    std::vector<StageChoice> kept;
    if (search_.keep_capacitors) {
      // The file's own capacitors, whatever their series: they are not rewritten.
      Try({"", file_.c1}, {"", file_.c2}, gains);
      kept = Keep(keep);
    } else {
      const PartRanges& range = search_.ranges;
      const double preferred = std::min(range.c_high, kPreferredLargestCapacitor);
      if (preferred > range.c_low) {
        TryCapacitors(range.c_low, preferred, gains);
        kept = Keep(keep);
      }
      if (kept.empty() && preferred < range.c_high) {
        accepted_.clear();
        TryCapacitors(range.c_low, range.c_high, gains);
        kept = Keep(keep);
      }
    }
    if (kept.empty()) DescribeMiss(miss);
    return kept;
  }

 private:
  bool balance_limited() const {
    return !roles_.unity() && search_.balance_inputs && search_.balance > 0;
  }

  void TryCapacitors(double low, double high, const std::vector<GainOption>& gains) {
    const std::vector<StandardValue> capacitors = search_.capacitors->Between(low, high);
    for (const StandardValue& c1 : capacitors)
      for (const StandardValue& c2 : capacitors) Try(c1, c2, gains);
  }

  // The resistance R3 || R4 is matched to, for R1 and R2 of this value.
  double Wanted(double r1, double r2) const {
    if (search_.balance_inputs) return target_.high_pass ? r1 : r1 + r2;
    return file_.r3 * file_.r4 / (file_.r3 + file_.r4);
  }

  // Whether a pair of this ratio can come within the balance limit of R1
  // and R2 near these: the neighbours tried lie within a few series steps.
  bool CanBalance(const GainOption& gain, double r1, double r2) const {
    if (!balance_limited()) return true;
    const double wanted = Wanted(r1, r2), reach = 1.4 * search_.balance;
    for (const GainPair& pair : gain.pairs)
      if (pair.parallel >= wanted / reach && pair.parallel <= wanted * reach) return true;
    return false;
  }

  void Try(const StandardValue& c1, const StandardValue& c2, const std::vector<GainOption>& gains) {
    for (const GainOption& gain : gains) {
      const double k = 1 + gain.ratio;
      for (auto [r1_exact, r2_exact] :
           SolveResistors(target_.f0, target_.q, k, c1.value, c2.value, target_.high_pass)) {
        if (!CanBalance(gain, r1_exact, r2_exact)) {
          unbalanced_ = true;
          continue;
        }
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
    bool balanced = roles_.unity() || PickGainPair(choice, gain);
    choice.fidelity = StageErrors(choice.values, target_, search_.bound);
    const PartRanges& range = search_.ranges;
    double outside =
        Outside(r1.value, range.r_low, range.r_high) + Outside(r2.value, range.r_low, range.r_high);
    if (!search_.keep_capacitors)
      outside += Outside(c1.value, range.c_low, range.c_high) +
                 Outside(c2.value, range.c_low, range.c_high);
    choice.in_range = outside == 0;
    if (choice.fidelity.within_errors && choice.in_range && balanced) {
      choice.impedance = std::fabs(std::log10(std::sqrt(r1.value * r2.value) / target_.impedance));
      accepted_.push_back(choice);
      return;
    }
    const double worst =
        std::max({std::fabs(choice.fidelity.f0_error), std::fabs(choice.fidelity.q_error),
                  std::fabs(choice.fidelity.gain_error)});
    double badness = (choice.fidelity.stable ? worst / search_.bound.relative : INFINITY) +
                     10 * outside + (balanced ? 0 : 1);
    if (badness < nearest_badness_) {
      nearest_badness_ = badness;
      nearest_ = choice;
    }
  }

  // The pair of this ratio whose parallel resistance is nearest the one the
  // op-amp's other input sees, so its bias currents meet equal resistances;
  // false when even that one lies beyond the balance limit.
  bool PickGainPair(StageChoice& choice, const GainOption& gain) const {
    const double wanted = Wanted(choice.values.r1, choice.values.r2);
    double best = INFINITY;
    for (const GainPair& pair : gain.pairs) {
      double distance = std::fabs(std::log(pair.parallel / wanted));
      if (distance < best) {
        best = distance;
        choice.r3 = *pair.r3;
        choice.r4 = *pair.r4;
        choice.balance_ratio = pair.parallel / wanted;
      }
    }
    choice.values.r3 = choice.r3.value;
    choice.values.r4 = choice.r4.value;
    return !balance_limited() || best <= std::log(search_.balance) + 1e-12;
  }

  // How loud a stage's resistors make its output, for ranking alone: their
  // thermal noise meets the + input through R1 + R2 (a low-pass's) or R1 (a
  // high-pass's) and the feedback through R3 || R4, and the stage's gain K
  // carries both to the output, so 4kT K^2 (R+ + R3 || R4) in the pass band.
  double NoiseLevel(const SallenKeyValues& v) const {
    const double plus_input = target_.high_pass ? v.r1 : v.r1 + v.r2;
    if (v.unity) return plus_input;
    const double k = 1 + v.r4 / v.r3;
    return k * k * (plus_input + v.r3 * v.r4 / (v.r3 + v.r4));
  }

  // The kept choices: the best by score and some of the nearest the exact
  // stage, each faithful over the whole sweep (or the quietest).
  std::vector<StageChoice> Keep(int keep) {
    const FidelityBound& bound = search_.bound;
    // A first look over a few hundred of the sweep's points: a choice that
    // strays there strays over the whole sweep.
    std::vector<StageChoice> faithful;
    for (StageChoice& choice : accepted_) {
      choice.deviation_db = GainDeviation(choice.values, target_, search_.fidelity_hz);
      double worst = 0;
      for (double d : choice.deviation_db) worst = std::max(worst, std::fabs(d));
      choice.fidelity.sweep_db = worst;
      if (worst <= bound.sweep_db) {
        faithful.push_back(std::move(choice));
      } else if (!straying_ || worst < straying_db_) {
        straying_ = true;
        straying_db_ = worst;
        straying_choice_ = choice;
      }
    }
    accepted_.clear();
    for (StageChoice& choice : faithful) choice.score = Score(choice.values);
    std::vector<StageChoice> kept;
    auto take = [&](std::vector<StageChoice>& order, int most) {
      for (StageChoice& choice : order) {
        if (static_cast<int>(kept.size()) >= most) break;
        bool seen = false;
        for (const StageChoice& other : kept) seen = seen || other.Key() == choice.Key();
        if (seen) continue;
        StageFidelity whole = JudgeStage(choice.values, target_, bound);
        if (!whole.faithful()) {
          if (!straying_ || whole.sweep_db < straying_db_) {
            straying_ = true;
            straying_db_ = whole.sweep_db;
            straying_choice_ = choice;
          }
          continue;
        }
        choice.fidelity = whole;
        kept.push_back(choice);
      }
    };
    if (search_.quiet) {
      std::sort(faithful.begin(), faithful.end(), [&](const StageChoice& a, const StageChoice& b) {
        const double na = NoiseLevel(a.values), nb = NoiseLevel(b.values);
        return na != nb ? na < nb : a.score != b.score ? a.score < b.score : a.Key() < b.Key();
      });
      take(faithful, keep);
      return kept;
    }
    std::sort(faithful.begin(), faithful.end(), [](const StageChoice& a, const StageChoice& b) {
      return a.score != b.score ? a.score < b.score : a.Key() < b.Key();
    });
    take(faithful, keep - keep / 3);
    const double step = bound.sweep_db / 10;
    std::sort(faithful.begin(), faithful.end(), [&](const StageChoice& a, const StageChoice& b) {
      auto pa = Preference(a, step), pb = Preference(b, step);
      return pa != pb ? pa < pb : a.Key() < b.Key();
    });
    take(faithful, keep);
    return kept;
  }

  void DescribeMiss(StageMiss& miss) const {
    miss.found = straying_ || nearest_badness_ < INFINITY;
    miss.nearest = straying_ ? straying_choice_ : nearest_;
    if (straying_)
      miss.why = "every choice that does strays more than " + ShortText(search_.bound.sweep_db, 3) +
                 " dB from it somewhere in the sweep (the nearest by " +
                 ShortText(straying_db_, 3) + " dB)";
    else if (unbalanced_ && balance_limited())
      miss.why = "none balances R3 || R4 within " + ShortText(search_.balance, 3) + " x " +
                 (target_.high_pass ? "R1" : "R1 + R2");
    else if (!miss.found)
      miss.why = "no resistor values solve the stage with these capacitors";
    else
      miss.why = "the nearest misses by f0 " + Signed(nearest_.fidelity.f0_error) + ", Q " +
                 Signed(nearest_.fidelity.q_error) + ", gain " +
                 Signed(nearest_.fidelity.gain_error) +
                 (nearest_.in_range ? "" : ", with parts outside the range");
  }

  // Sum over the check's frequencies of the squared dB error plus the
  // variance of the gain in dB, to first order in each part's spread
  // (uniform within t: variance t^2 / 3).
  double Score(const SallenKeyValues& values) const {
    const Quadratic ideal = TargetResponse(target_.f0, target_.q, target_.gain, target_.high_pass);
    double total = 0;
    for (double hz : search_.frequencies) {
      double db = StageResponse(values, target_.high_pass).GainDb(hz);
      double offset = db - ideal.GainDb(hz);
      total += offset * offset;
      SallenKeyValues moved = values;
      double* parts[] = {&moved.r1,
                         &moved.r2,
                         &moved.c1,
                         &moved.c2,
                         values.unity ? nullptr : &moved.r3,
                         values.unity ? nullptr : &moved.r4};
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
        const double spread = slope * slope * tolerance * tolerance;
        total += search_.shape_variance > 0 ? spread * search_.shape_variance : spread / 3;
      }
    }
    return total;
  }

  const StageRoles& roles_;
  const SallenKeyValues& file_;
  const StageTarget& target_;
  const StageSearch& search_;
  std::vector<StageChoice> accepted_;
  StageChoice nearest_;
  double nearest_badness_ = INFINITY;
  bool straying_ = false, unbalanced_ = false;
  double straying_db_ = INFINITY;
  StageChoice straying_choice_;
};

}  // namespace

// The order of the fields is fixed, so equal keys mean equal written parts. For a unity-gain stage
// the R3 and R4 places are empty.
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
