// Standard values as a circuit file holds them: the E12, E24 and E96
// series, each value its series digits times a power of ten, written so
// that the reader reads the text back to the value and a person reads it
// at a glance.
#pragma once

#include <string>
#include <vector>

namespace morvane::sim {

enum class SeriesName { E12, E24, E96 };

const char* SeriesText(SeriesName name);  // "E12", ...

// "1 kΩ to 100 kΩ", "100 pF to 1 µF": a range as a report says it.
std::string RangeText(double low, double high, const std::string& unit);

// The series of a resistor tolerance tag: E24 for 5 %, E96 for 1 %; false
// for any other tolerance.
bool ResistorSeriesFor(double tolerance, SeriesName& name);

// The text after "R=" or "C=" for `digits` x 10^`exponent` ohms or farads
// (806 x 10^3: "806000"; 47 x 10^-10: "4.7nF"; 68 x 10^-11: "680pF"):
// resistors as a plain decimal in ohms, capacitors in nF from 1 nF up and in
// pF below, never with an exponent or a leading point.
std::string SeriesValueText(int digits, int exponent, bool capacitor);

// One value of a series: as written after "R=" or "C=" and as the reader
// takes that text (ohms, farads).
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
  // Resistors in ohms, or capacitors (E12) in farads.
  StandardValues(SeriesName name, bool capacitor);

  // The members from low to high (inclusive), rising.
  std::vector<StandardValue> Between(double low, double high) const;
  // The `reach` members next below x and the `reach` next above it (x
  // itself counting as above), in or out of any range: 1 ohm to 1 Gohm,
  // 1 fF to 10 mF. reach is 1 to Neighbours::kMostReach.
  Neighbours Around(double x, int reach = 1) const;
  // The lowest and highest members held.
  double lowest() const { return wide_.front().value; }
  double highest() const { return wide_.back().value; }

  bool capacitor() const { return capacitor_; }

 private:
  bool capacitor_;
  std::vector<StandardValue> wide_;  // every member of the decades held, rising
};

}  // namespace morvane::sim
