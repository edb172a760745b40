/*
 * Builds one rising table of standard part values and answers range and neighbour queries from it.
 * The constructor writes each value as text first and then has ParsePartValue read that text, so a
 * member's number is the one its written form reads back to. Both queries leave the table
 * unchanged: Between copies members out, while Around finds its place by binary search, relying on
 * the sort, and returns pointers into the table.
 */
#include "sim/choose/series_values.h"

#include <algorithm>
#include <cmath>

#include "format/series.h"
#include "sim/read/engineering_text.h"
#include "sim/read/part_value.h"

namespace morvane::sim {
namespace {

format::Series TableOf(SeriesName name) {
  switch (name) {
    case SeriesName::E12:
      return format::MakeE12();
    case SeriesName::E24:
      return format::MakeE24();
    case SeriesName::E96:
      return format::MakeE96();
  }
  return format::MakeE12();
}

// Significant digits of the series: E12 and E24 two, E96 three.
int DigitsOf(SeriesName name) { return name == SeriesName::E96 ? 3 : 2; }

// `digits` x 10^`exponent` as a plain decimal: "806000", "80.6", "0.806",
// trailing zeros after the point dropped.
std::string DecimalText(int digits, int exponent) {
  const std::string significant = std::to_string(digits);
  if (exponent >= 0) return significant + std::string(static_cast<std::size_t>(exponent), '0');
  const std::size_t point = static_cast<std::size_t>(-exponent);
  // Zeros ahead of the digits so that at least one stands before the point.
  const std::size_t lead = significant.size() <= point ? point - significant.size() + 1 : 0;
  // For 47 and -3, point is 3 and lead 2, so this is "0047", split after the first digit into
  // "0.047".
  const std::string all = std::string(lead, '0') + significant;
  const std::size_t whole = all.size() - point;
  std::string fraction = all.substr(whole);
  // In an all-zero fraction find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
  // erased and no point is written.
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return fraction.empty() ? all.substr(0, whole) : all.substr(0, whole) + "." + fraction;
}

}  // namespace

const char* SeriesText(SeriesName name) {
  switch (name) {
    case SeriesName::E12:
      return "E12";
    case SeriesName::E24:
      return "E24";
    case SeriesName::E96:
      return "E96";
  }
  return "?";
}

std::string RangeText(double low, double high, const std::string& unit) {
  return EngineeringText(low, unit) + " to " + EngineeringText(high, unit);
}

bool ResistorSeriesFor(double tolerance, SeriesName& name) {
  // Compared with a small slack because decimal fractions are not exact in binary. On false, name
  // keeps what the caller had in it.
  if (std::fabs(tolerance - 0.05) < 1e-9)
    name = SeriesName::E24;
  else if (std::fabs(tolerance - 0.01) < 1e-9)
    name = SeriesName::E96;
  else
    return false;
  return true;
}

std::string SeriesValueText(int digits, int exponent, bool capacitor) {
  if (!capacitor) return DecimalText(digits, exponent);
  // digits x 10^exponent farads: in nF from 1 nF up, else in pF.
  int magnitude = exponent + static_cast<int>(std::to_string(digits).size()) - 1;
  // 100 x 10^-11 has magnitude -9 and becomes "1nF"; 82 x 10^-11 has -10 and becomes "820pF".
  if (magnitude >= -9) return DecimalText(digits, exponent + 9) + "nF";
  return DecimalText(digits, exponent + 12) + "pF";
}

StandardValues::StandardValues(SeriesName name, bool capacitor) : capacitor_(capacitor) {
  const format::Series table = TableOf(name);
  const int places = DigitsOf(name) - 1;
  const double scale = std::pow(10.0, places);
  // Every decade a practical part could need: 1 ohm to 1 Gohm, 1 fF to 10 mF.
  const int first = capacitor_ ? -15 : 0, last = capacitor_ ? -3 : 8;
  for (int decade = first; decade <= last; ++decade)
    for (int i = 1; i < table.HighestIndex(); ++i) {
      // Rounded, not truncated: a product just under a whole number would otherwise lose a unit.
      const int digits = static_cast<int>(std::lround(table(i) * scale));
      StandardValue member;
      // Taking off places keeps the value in its decade: 8.06 in decade 5 is 806 x 10^3.
      member.text = SeriesValueText(digits, decade - places, capacitor_);
      member.value = *ParsePartValue(member.text, capacitor_ ? Unit::kFarad : Unit::kOhm);
      wide_.push_back(member);
    }
  // The top of the range itself, one decade past the last.
  StandardValue top;
  top.text = SeriesValueText(1, last + 1, capacitor_);
  top.value = *ParsePartValue(top.text, capacitor_ ? Unit::kFarad : Unit::kOhm);
  wide_.push_back(top);
  std::sort(wide_.begin(), wide_.end(),
            [](const StandardValue& a, const StandardValue& b) { return a.value < b.value; });
}

std::vector<StandardValue> StandardValues::Between(double low, double high) const {
  std::vector<StandardValue> members;
  // The relative slack keeps a member that differs from a limit only by rounding.
  for (const StandardValue& member : wide_)
    if (member.value >= low * (1 - 1e-12) && member.value <= high * (1 + 1e-12))
      members.push_back(member);
  return members;
}

Neighbours StandardValues::Around(double x, int reach) const {
  auto above =
      std::lower_bound(wide_.begin(), wide_.end(), x,
                       [](const StandardValue& member, double v) { return member.value < v; });
  // Both ends are clamped to the table, so near its edges fewer members come back. In E12 with
  // reach 2, x = 50 gives 39, 47, 56 and 68.
  const auto first = above - std::min<std::ptrdiff_t>(reach, above - wide_.begin());
  const auto last = above + std::min<std::ptrdiff_t>(reach, wide_.end() - above);
  Neighbours around;
  // The pointers stay valid only as long as this object's table does.
  for (auto member = first; member != last; ++member) around.member[around.count++] = &*member;
  return around;
}

}  // namespace morvane::sim
