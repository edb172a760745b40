/*
 * Keeps the damping rows in static storage, because a ButterworthTable holds only a pointer to
 * them and copies share it.
 */
#include "design/butterworth_table.h"

namespace morvane {

namespace {

constexpr ButterworthTable::Rows kDamping = {{
    {1.413f, 0.0f, 0.0f, 0.0f},
    {0.7649f, 1.847f, 0.0f, 0.0f},
    {0.5174f, 1.931f, 1.414f, 0.0f},
    {0.3901f, 1.662f, 1.961f, 1.111f},
}};

}  // namespace

ButterworthTable MakeButterworthTable() { return ButterworthTable(kDamping); }

}  // namespace morvane
