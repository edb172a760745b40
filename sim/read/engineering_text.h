// A part's value as an engineer writes it on a schematic or a parts list:
// a metric prefix and at most four significant digits, trailing zeros
// dropped: "806 kΩ", "4.7 nF", "680 pF", "1 MΩ", "22.36 kΩ".
#pragma once

#include <string>

namespace morvane::sim {

// The units as the text shows them: the ohm sign, and the farad.
inline constexpr char kOhmUnit[] = "\xCE\xA9";
inline constexpr char kFaradUnit[] = "F";

// `unit` is "Ω", "F", "Hz", "V", ...; a value of 0 gives "0 " + unit, a
// value that is not finite "n/a". Prefixes from p to G; beyond them the
// nearest one, with more digits before the point.
std::string EngineeringText(double value, const std::string& unit);

// A time as a step response's figures show it: with a prefix below a
// second ("386.9 µs", "1.659 ms"), in plain seconds from one on ("2.5 s",
// "1050 s"), which nobody reads in kiloseconds.
std::string DurationText(double seconds);

}  // namespace morvane::sim
