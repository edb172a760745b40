// Standard values as a circuit file holds them: the designer's E12, E24 and
// E96 tables, each value written the way the designer writes it and read
// back the way the reader reads it.
#pragma once

#include <string>
#include <vector>

namespace morvane::sim {

enum class SeriesName { E12, E24, E96 };

const char* SeriesText(SeriesName name);  // "E12", ...

// "1 kohm to 1 Mohm", "100 pF to 1 uF": a range with a metric prefix.
std::string RangeText(double low, double high, const std::string& unit);

// The series of a resistor tolerance tag: E24 for 5 %, E96 for 1 %; false
// for any other tolerance.
bool ResistorSeriesFor(double tolerance, SeriesName& name);

// One value of a series: as written after "R=" or "C=" (capacitors in nF,
// the "nF" not included) and as the reader takes that text (ohms, farads).
struct StandardValue {
  std::string text;
  double value = 0;
};

// Members around a value, rising: up to `reach` below it and `reach` above.
struct Neighbours {
  static constexpr int kMostReach = 3;
  const StandardValue* member[2 * kMostReach] = {};
  int count = 0;
};

class StandardValues {
 public:
  // Resistors in ohms, or capacitors (E12) in farads written as nF.
  StandardValues(SeriesName name, bool capacitor);

  // The members from low to high (inclusive), rising.
  std::vector<StandardValue> Between(double low, double high) const;
  // The `reach` members next below x and the `reach` next above it (x
  // itself counting as above), in or out of any range: 1 ohm to 1 Gohm,
  // 1 fF to 10 mF. reach is 1 to Neighbours::kMostReach.
  Neighbours Around(double x, int reach = 1) const;
  // The text of a value the way the designer writes it.
  std::string TextOf(double value) const;

  bool capacitor() const { return capacitor_; }

 private:
  StandardValue Member(int index, int decade) const;
  bool capacitor_;
  std::vector<float> mantissas_;     // 1 up to the last entry below 10
  std::vector<StandardValue> wide_;  // every member of the decades held, rising
};

}  // namespace morvane::sim
