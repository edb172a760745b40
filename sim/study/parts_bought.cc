/*
 * Sums up, by kind of part, the tolerances a run's trials draw. PartsBoughtFor takes them from
 * PartDraws under the run's options rather than from the tags, and sets the two side by side: a
 * tagged part whose drawn tolerance is 0 marks its kind as held.
 */
#include "sim/study/parts_bought.h"

#include <algorithm>
#include <cmath>

#include "sim/trials/part_draws.h"

namespace morvane::sim {
namespace {

// Tags are read from text such as "1%", so equal tags are equal to rounding.
void AddTolerance(std::vector<double>& tolerances, double t) {
  for (double known : tolerances)
    if (std::fabs(known - t) <= 1e-12 * t) return;
  tolerances.push_back(t);
  std::sort(tolerances.begin(), tolerances.end());
}

}  // namespace

PartsBought PartsBoughtFor(const BlockModel& model, const MonteCarloOptions& options) {
  const PartDraws draws(model, options);
  PartsBought bought;
  bought.distribution = options.distribution;
  bought.resistors.as_tagged = options.resistor_tolerance < 0;
  bought.capacitors.as_tagged = options.capacitor_tolerance < 0;
  bool capacitors_drawn = false, all_one_percent = true;
  for (std::size_t p = 0; p < model.nominal.size(); ++p) {
    if (!model.resistor[p] && !model.capacitor[p]) continue;
    KindBought& kind = model.resistor[p] ? bought.resistors : bought.capacitors;
    const double t = draws.tolerances()[p];
    if (t > 0) AddTolerance(kind.tolerances, t);
    if (t == 0 && model.tolerance[p] > 0) kind.held = true;
    if (model.capacitor[p]) {
      capacitors_drawn = capacitors_drawn || t > 0;
      all_one_percent = all_one_percent && std::fabs(t - 0.01) <= 1e-12;
    }
  }
  // With no capacitor in the block all_one_percent is still true, so capacitors_drawn has to be
  // tested too; one capacitor held at 0 clears all_one_percent.
  bought.precision_capacitors = capacitors_drawn && all_one_percent && bought.capacitors.as_tagged;
  return bought;
}

MonteCarloOptions WithFivePercentCapacitors(const MonteCarloOptions& options) {
  MonteCarloOptions five = options;
  // Being 0 or more, this makes PartsBoughtFor report the capacitors as not as_tagged, and so
  // never as precision_capacitors.
  five.capacitor_tolerance = 0.05;
  return five;
}

}  // namespace morvane::sim
