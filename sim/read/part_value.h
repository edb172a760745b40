// Values as circuit files and SPICE users write them: a decimal number, an
// optional scale suffix and an optional unit, letters in any case, a blank
// allowed before the suffix or unit.
//
//   text        Unit::kFarad  Unit::kOhm    note
//   4.7nF       4.7e-9                      what morvane writes
//   22 nF       2.2e-8                      a blank before the unit
//   470p        4.7e-10
//   2.2u, 2.2µ  2.2e-6
//   22, 22F     22                          no suffix: farads (with a warning)
//   1fF         1e-15                       femto needs its own F after it
//   4.7k, 4k7                 4700          the suffix may stand for the point
//   1MEG                      1e6
//   1M, 1m                    1e-3          M is milli, as in SPICE
//   10Ohm, 10Ω                10
//
// Scale suffixes: T 1e12, G 1e9, MEG 1e6, K 1e3, M 1e-3, U (or µ) 1e-6,
// N 1e-9, P 1e-12, F 1e-15. Units: F for farads, Ohm or Ω for ohms, Hz for
// hertz; a lone F after a capacitance is the unit, not femto.
#pragma once

#include <optional>
#include <string_view>

namespace morvane::sim {

// kVoltPerMicrosecond: a slew rate as data sheets give it, V/us or V/µs.
enum class Unit { kNone, kOhm, kFarad, kHertz, kVoltPerMicrosecond };

// The value the whole text stands for, or nothing when it is not one of the
// forms above or is not finite. The value is the number times the scale, one
// multiplication, so "4.7nF" is 4.7 * 1e-9 to the last bit.
std::optional<double> ParsePartValue(std::string_view text, Unit unit);

// Whether the value's suffix is M (milli), which readers used to other
// conventions take for mega.
bool HasMilliSuffix(std::string_view text);

}  // namespace morvane::sim
