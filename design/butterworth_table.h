#pragma once

#include <array>
#include <cstddef>

#include "platform/precondition.h"

namespace morvane {

// Damping coefficient a of stage k (1 to N) of an N-stage design (1 to 4):
// the stage's denominator is (s/w)² + a·(s/w) + 1. Taken from the handbook's
// table as printed, not computed: they agree with 2·sin((2j − 1)·π / (4N))
// only to within 0.1 %, and the stages are not in sorted order.
class ButterworthTable {
 public:
  // Row N − 1 holds the N coefficients of an N-stage design, then zeros.
  using Rows = std::array<std::array<float, 4>, 4>;
  constexpr explicit ButterworthTable(const Rows& rows) : rows_(&rows) {}

  float operator()(int stages, int stage) const {
    CheckPrecondition(stages >= 1 && stages <= 4 && stage >= 1 && stage <= stages,
                      "ButterworthTable");
    return (*rows_)[static_cast<std::size_t>(stages - 1)][static_cast<std::size_t>(stage - 1)];
  }

 private:
  const Rows* rows_;
};

// The handbook's table, fixed when the program is built.
ButterworthTable MakeButterworthTable();

}  // namespace morvane
