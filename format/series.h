#pragma once

#include <cstddef>
#include <span>

namespace morvane::format {

// Whether a table is one decade of a standard series as Series reads it:
// entry 0 holds 0 and is never read; entries 1 to N rise strictly from 1 to
// 10, the closing 10 being the start of the next decade.
constexpr bool IsOneRisingDecade(std::span<const float> table) {
  if (table.size() < 3 || table[0] != 0.0f || table[1] != 1.0f || table.back() != 10.0f) {
    return false;
  }
  for (std::size_t i = 2; i < table.size(); ++i) {
    if (!(table[i - 1] < table[i])) return false;
  }
  return true;
}

// One decade of a standard series, read by index 1 to HighestIndex(): a view
// of a table fixed when the program is built.
class Series {
 public:
  constexpr explicit Series(std::span<const float> table) : table_(table) {}

  int HighestIndex() const { return static_cast<int>(table_.size()) - 1; }
  float operator()(int index) const { return table_[static_cast<std::size_t>(index)]; }

 private:
  std::span<const float> table_;
};

// The three series, each entry the single nearest to its decimal value: the
// resistors of a 5 % block are E24 and of a 1 % block E96, capacitors E12,
// whether morvane rounds to them or morvane-sim chooses from them.
Series MakeE12();
Series MakeE24();
Series MakeE96();

}  // namespace morvane::format
