// A part's value as a circuit file holds it after "R=" or "C=": morvane
// writes its designed and standard values so, and morvane-sim writes the
// standard values it chooses the same way.
#pragma once

#include <string>

namespace morvane::format {

// Capacitors are written in nanofarads, the unit following the number.
inline constexpr char kCapacitanceUnit[] = "nF";

// A stored capacitance (farads) as shown and written: times the single
// 1E+9, rounded to single.
inline float Nanofarads(float farads) {
  return static_cast<float>(static_cast<long double>(farads) * 1e9f);
}

// The NumberText of a positive value without its sign position: ohms as
// they are, farads in nanofarads (the unit not included).
std::string ResistanceText(float ohms);
std::string CapacitanceText(float farads);

}  // namespace morvane::format
