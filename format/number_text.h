#pragma once

#include <cstdint>
#include <string>

namespace morvane::format {

// A number's text as morvane shows it and writes it in a circuit file, and
// as morvane-sim writes the standard values it chooses: one sign position
// (blank or "-") and at most seven significant digits, in fixed form (1000,
// .5, .00125) or exponent form (1E+07, 1.2E-07). No trailing blank.
std::string NumberText(float value);
std::string NumberText(std::int16_t value);

}  // namespace morvane::format
