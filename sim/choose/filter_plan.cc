#include "sim/choose/filter_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/read/errors.h"
#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

// 10^(x/10) - 1, without losing digits for a small x.
double PowerRatioLessOne(double db) { return std::expm1(db / 10 * std::log(10.0)); }

double PassMargin(const MaskRequirement& mask, int order, double fc) {
  return mask.ap - ButterworthLossDb(mask.low_pass(), order, fc, mask.fp);
}

double StopMargin(const MaskRequirement& mask, int order, double fc) {
  return ButterworthLossDb(mask.low_pass(), order, fc, mask.fs) - mask.as;
}

// The Fc where the two margins are equal, by bisection in log Fc between
// the edges' own Fc: one margin rises with Fc, the other falls.
double BalancedFc(const MaskRequirement& mask, int order, double a, double b) {
  double low = std::min(a, b), high = std::max(a, b);
  auto difference = [&](double fc) {
    return PassMargin(mask, order, fc) - StopMargin(mask, order, fc);
  };
  const bool rising = difference(high) > difference(low);
  for (int i = 0; i < 200 && high / low - 1 > 1e-15; ++i) {
    const double middle = std::sqrt(low * high);
    ((difference(middle) < 0) == rising ? low : high) = middle;
  }
  return std::sqrt(low * high);
}

// `value` to `digits` significant digits.
double Rounded(double value, int digits) {
  const double scale = std::pow(10.0, digits - 1 - std::floor(std::log10(value)));
  return std::round(value * scale) / scale;
}

PlannedDesign Design(const MaskRequirement& mask, int order) {
  PlannedDesign design;
  design.order = order;
  design.stages = order / 2;
  const double n = order;
  const double pass_ratio = std::pow(PowerRatioLessOne(mask.ap), 1 / (2 * n));
  const double stop_ratio = std::pow(PowerRatioLessOne(mask.as), 1 / (2 * n));
  // A low-pass loses 10 log10(1 + (f / Fc)^2n), a high-pass 10 log10(1 + (Fc / f)^2n).
  design.fc_pass_hz = mask.low_pass() ? mask.fp / pass_ratio : mask.fp * pass_ratio;
  design.fc_stop_hz = mask.low_pass() ? mask.fs / stop_ratio : mask.fs * stop_ratio;
  design.balanced_fc_hz = BalancedFc(mask, order, design.fc_pass_hz, design.fc_stop_hz);
  const double balance = std::min(PassMargin(mask, order, design.balanced_fc_hz),
                                  StopMargin(mask, order, design.balanced_fc_hz));
  design.feasible = balance >= -1e-12;
  const double low = std::min(design.fc_pass_hz, design.fc_stop_hz);
  const double high = std::max(design.fc_pass_hz, design.fc_stop_hz);
  // The fewest digits, three at least, that meet both edges (where any Fc
  // does) and cost the worse margin no more than 0.02 dB.
  design.fc_hz = design.balanced_fc_hz;
  for (int digits = 3; digits <= 9; ++digits) {
    const double fc = Rounded(design.balanced_fc_hz, digits);
    const double worse = std::min(PassMargin(mask, order, fc), StopMargin(mask, order, fc));
    if ((design.feasible && !(fc >= low && fc <= high)) || worse < balance - 0.02) continue;
    design.fc_hz = fc;
    break;
  }
  design.fc_text = ShortText(design.fc_hz, 9);
  design.pass_margin_db = PassMargin(mask, order, design.fc_hz);
  design.stop_margin_db = StopMargin(mask, order, design.fc_hz);
  return design;
}

std::string CircuitName() { return "plan"; }

}  // namespace

double ButterworthLossDb(bool low_pass, int order, double fc, double hz) {
  const double x = low_pass ? hz / fc : fc / hz;
  return 10 * std::log10(1 + std::pow(x, 2 * order));
}

FilterPlan PlanFilter(const MaskRequirement& mask) {
  FilterPlan plan;
  plan.mask = mask;
  plan.gain_db = mask.has_gain ? mask.gain_db : 0;
  const double ratio = std::pow(10.0, plan.gain_db / 20);
  if (ratio < 1 - 1e-12)
    throw OptionsError("--plan: gain=" + ShortText(plan.gain_db) + " dB is " + ShortText(ratio) +
                       " V/V, below 1 V/V, the least gain morvane designs");
  plan.gain_text = ShortText(std::max(ratio, 1.0), 7);
  const double edges = mask.low_pass() ? mask.fs / mask.fp : mask.fp / mask.fs;
  plan.order_needed =
      std::log10(PowerRatioLessOne(mask.as) / PowerRatioLessOne(mask.ap)) / (2 * std::log10(edges));
  // A whole order within rounding of the formula is that order.
  plan.least_order = std::max(1, static_cast<int>(std::ceil(plan.order_needed - 1e-9)));
  plan.order = (plan.least_order + 1) / 2 * 2;
  plan.within_reach = plan.order <= 2 * kMostStages;
  plan.design = Design(mask, std::min(plan.order, 2 * kMostStages));
  plan.name = CircuitName();
  const char kind = mask.low_pass() ? 'L' : 'H';
  plan.answers = std::string(1, kind) + "\n" + std::to_string(plan.design.stages) + "\n" +
                 plan.gain_text + "\n" + plan.design.fc_text + "\nN\nC\n" + plan.name + "\nQ\n";
  std::string escaped;
  for (char c : plan.answers) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  plan.command = "printf '" + escaped + "' | morvane";
  return plan;
}

}  // namespace morvane::sim
