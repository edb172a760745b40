#pragma once

#include <array>
#include <span>
#include <string_view>

namespace morvane {

// Damping coefficient a of stage k (1 to 4) of an N-stage design (1 to 4):
// the stage's denominator is (s/w)² + a·(s/w) + 1. Taken from the handbook's
// table as printed, not computed: they agree with 2·sin((2j − 1)·π / (4N))
// only to within 0.1 %, and the stages are not in sorted order.
class ButterworthTable {
 public:
  explicit ButterworthTable(std::span<const std::string_view> rows);
  float operator()(int stages, int stage) const { return entry_[stages][stage]; }

 private:
  std::array<std::array<float, 5>, 5> entry_{};
};

// The four text rows, one per N, four values each.
std::span<const std::string_view> ButterworthRows();

}  // namespace morvane
