#include "sim/choose/series_values.h"

#include <algorithm>
#include <cmath>

#include "format/decade.h"
#include "format/series.h"
#include "format/value_text.h"
#include "sim/read/text_util.h"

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

namespace {

std::string PrefixedText(double value, const std::string& unit) {
  static const std::pair<double, const char*> prefixes[] = {{1e9, "G"},  {1e6, "M"},  {1e3, "k"},
                                                            {1, ""},     {1e-3, "m"}, {1e-6, "u"},
                                                            {1e-9, "n"}, {1e-12, "p"}};
  for (const auto& [scale, prefix] : prefixes)
    if (value >= scale * (1 - 1e-12)) return ShortText(value / scale, 4) + " " + prefix + unit;
  return ShortText(value, 4) + " " + unit;
}

}  // namespace

std::string RangeText(double low, double high, const std::string& unit) {
  return PrefixedText(low, unit) + " to " + PrefixedText(high, unit);
}

bool ResistorSeriesFor(double tolerance, SeriesName& name) {
  if (std::fabs(tolerance - 0.05) < 1e-9)
    name = SeriesName::E24;
  else if (std::fabs(tolerance - 0.01) < 1e-9)
    name = SeriesName::E96;
  else
    return false;
  return true;
}

StandardValues::StandardValues(SeriesName name, bool capacitor) : capacitor_(capacitor) {
  format::Series table = TableOf(name);
  for (int i = 1; i < table.HighestIndex(); ++i) mantissas_.push_back(table(i));
  // Every decade a practical part could need: 1 ohm to 1 Gohm, 1 fF to 10 mF.
  const int first = capacitor_ ? -6 : 0, last = capacitor_ ? 6 : 9;
  for (int decade = first; decade <= last; ++decade)
    for (std::size_t i = 0; i < mantissas_.size(); ++i)
      wide_.push_back(Member(static_cast<int>(i), decade));
  std::sort(wide_.begin(), wide_.end(),
            [](const StandardValue& a, const StandardValue& b) { return a.value < b.value; });
  wide_.erase(
      std::unique(wide_.begin(), wide_.end(),
                  [](const StandardValue& a, const StandardValue& b) { return a.text == b.text; }),
      wide_.end());
}

std::string StandardValues::TextOf(double value) const {
  // A capacitor is held in farads and written in nF, as the designer does.
  const float stored = static_cast<float>(value);
  return capacitor_ ? format::CapacitanceText(stored) : format::ResistanceText(stored);
}

// The series entry times its decade, as the designer's rounding forms it;
// a capacitor then goes to farads through the designer's nF conversion.
StandardValue StandardValues::Member(int index, int decade) const {
  float units = mantissas_[static_cast<std::size_t>(index)] * format::DecadeFactor(decade);
  StandardValue member;
  if (capacitor_) {
    float farads =
        static_cast<float>(static_cast<long double>(units) * static_cast<long double>(1e-9));
    member.text = TextOf(farads);
    member.value = *ParseNumber(member.text) * 1e-9;
  } else {
    member.text = TextOf(units);
    member.value = *ParseNumber(member.text);
  }
  return member;
}

std::vector<StandardValue> StandardValues::Between(double low, double high) const {
  std::vector<StandardValue> members;
  for (const StandardValue& member : wide_)
    if (member.value >= low * (1 - 1e-12) && member.value <= high * (1 + 1e-12))
      members.push_back(member);
  return members;
}

Neighbours StandardValues::Around(double x, int reach) const {
  auto above =
      std::lower_bound(wide_.begin(), wide_.end(), x,
                       [](const StandardValue& member, double v) { return member.value < v; });
  const auto first = above - std::min<std::ptrdiff_t>(reach, above - wide_.begin());
  const auto last = above + std::min<std::ptrdiff_t>(reach, wide_.end() - above);
  Neighbours around;
  for (auto member = first; member != last; ++member) around.member[around.count++] = &*member;
  return around;
}

}  // namespace morvane::sim
