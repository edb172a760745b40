// Values that read, as SPICE reads them, but lie far from what an active
// filter uses: the slips a person makes writing them (a capacitance without
// its n, u or p, an M meant as mega). Said as a warning; the value stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/read/part_value.h"

namespace morvane::sim {

// What the value is: a filter part's own resistance or capacitance, where a
// resistance below 1 ohm is a slip too, or another value (an op-amp's R1=,
// a source resistance) where it may well be meant.
enum class ValueUse { kFilterPart, kOther };

// The warning for `value`, read from `value_text` in `unit`, or nothing when
// it is likely. `written` is how the user wrote it ("C=22", "--cin 5"), and
// the warning starts with it: "C=22 reads as 22 F, above 1 mF (without n,
// u or p it is in farads)".
//   farads      above 1 mF
//   ohms        below 1 ohm for a filter part, and any M suffix
//   hertz, none any M suffix: for a gain-bandwidth, a resistance or a gain
//               mega is the likely meaning, never milli
std::optional<std::string> UnlikelyValueWarning(std::string_view written,
                                                std::string_view value_text, double value,
                                                Unit unit, ValueUse use);

}  // namespace morvane::sim
