#pragma once

namespace morvane {

// nF to farads. The low-pass stage multiplies by the double 1e-9, the
// high-pass stage by the float 1e-9 (9.99999972e-10); the stored products can
// differ in the last bit, and the designs keep that difference.
inline constexpr double kLowPassFaradsPerNanofarad = 1e-9;
inline constexpr float kHighPassFaradsPerNanofarad = 1e-9f;

// R3 of a stage whose gain is exactly 1: no resistor at all.
inline constexpr float kOpenResistance = 1e23f;

}  // namespace morvane
