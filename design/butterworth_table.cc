#include "design/butterworth_table.h"

#include "platform/precondition.h"

namespace morvane {

namespace {

constexpr ButterworthTable::Rows kDamping = {{
    {1.413f, 0.0f, 0.0f, 0.0f},
    {0.7649f, 1.847f, 0.0f, 0.0f},
    {0.5174f, 1.931f, 1.414f, 0.0f},
    {0.3901f, 1.662f, 1.961f, 1.111f},
}};

}  // namespace

float ButterworthTable::operator()(int stages, int stage) const {
  CheckPrecondition(stages >= 1 && stages <= 4 && stage >= 1 && stage <= stages,
                    "ButterworthTable");
  return (*rows_)[static_cast<std::size_t>(stages - 1)][static_cast<std::size_t>(stage - 1)];
}

ButterworthTable MakeButterworthTable() { return ButterworthTable(kDamping); }

}  // namespace morvane
