#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace morvane {

// One decade of a standard series: entry 0 holds 0 and is never read; entries
// 1 to N rise strictly from 1 to 10, the closing 10 being the start of the
// next decade.
class Series {
 public:
  Series() = default;
  // Throws std::invalid_argument unless the entries rise strictly from 1 to 10.
  explicit Series(std::vector<float> entries_from_one);

  int HighestIndex() const { return static_cast<int>(table_.size()) - 1; }
  float operator()(int index) const { return table_[static_cast<size_t>(index)]; }

 private:
  std::vector<float> table_{0.0f};
};

// Reads comma-separated decimal numbers, each to the single nearest to it,
// whatever the locale; blanks around a number are allowed. Throws
// std::invalid_argument on a field that is not a number.
std::vector<float> ReadDecimalRow(std::string_view text);

// The series as the program holds them: E12 and E96 from their decimal text
// rows, E24 from its 25 constants.
std::string_view E12Text();
std::span<const std::string_view> E96TextLines();
std::span<const float> E24Constants();

Series MakeE12();
Series MakeE24();
Series MakeE96();

}  // namespace morvane
