#pragma once

#include "values/stage_values.h"

namespace morvane {

// The component formulas of one stage. Every named quantity is stored as a
// float; every intermediate is Extended, and each expression is evaluated left
// to right in the order written, so that the stored values come out the same
// bit for bit on every build. a is the stage's damping (ButterworthTable), K
// the stage gain, w the angular cut-off frequency in rad/s; C1, C2 and C are
// typed or chosen in nF, c1, c2 and c the same in farads. 4·K − 4 is
// evaluated as 4·K + (−4), 8·K − 8 as 8·K + (−8) and K − 1 as K + (−1).
//
// Low-pass stage:
//   step  result   formula                                       unit
//   F1    C1 limit (a·a + (4·K − 4)) / 4 · C2                    nF
//   F2    c1       C1 · 1e-9, the double constant                F
//   F3    c2       C2 · 1e-9, the double constant                F
//   F4    D        (a·a + (4·K − 4)) · c2 · c2 − 4 · c1 · c2     F²
//   F5    R1       2 / ((a · c2 + √D) · w)                       ohm
//   F6    R2       1 / ((((w · w) · R1) · c2) · c1)              ohm
//   F7    R3, R4   K exactly 1: R3 open (1e23), R4 = 0 (short)   ohm
//   F8    R3, R4   otherwise: R3 = (R1 + R2) / (K − 1) · K,      ohm
//                             R4 = (R1 + R2) · K
// D is the discriminant under the root of R1: 4·c2 times (C1 limit − C1) in
// farads, not negative while C1 stays at or below its limit.
//
// High-pass stage:
//   step  result   formula                                       unit
//   H1    c        C · 1e-9, the float constant 9.99999972e-10   F
//   H2    R1       4 / ((√(a·a + (8·K − 8)) + a) · c · w)        ohm
//   H3    R2       1 / ((((R1 · c) · c) · w) · w)                ohm
//   H4    R3, R4   K exactly 1: R3 open (1e23), R4 = 0 (short)   ohm
//   H5    R3, R4   otherwise: R3 = K / (K − 1) · R1,             ohm
//                             R4 = K · R1
//
// Either stage then has the transfer function K / ((s/w)² + a·(s/w) + 1)
// (low-pass) or K·(s/w)² / ((s/w)² + a·(s/w) + 1) (high-pass).

// Low-pass stage: R1 from the input to node 1, R2 from node 1 to the
// non-inverting input, C1 from there to ground, C2 from the output back to
// node 1; amplifier gain 1 + R4/R3 = K.
struct LowPassStage {
  float c1 = 0;                          // farads (F2)
  float c2 = 0;                          // farads (F3)
  float d = 0;                           // F4, farads²
  float r1 = 0, r2 = 0, r3 = 0, r4 = 0;  // ohms (F5 to F8)
};

// F1: the largest C1 (nF) for which D is not negative.
float LowPassC1Limit(float a, float k, float c2_nf);

// The part of D that depends on C2 alone: (a·a + (4·K − 4))·c2·c2, rounded
// to single.
float LowPassDiscriminantHead(float a, float k, float c2);

// F2 and F3.
float LowPassFarads(float nanofarads);

// F2 to F8.
LowPassStage DesignLowPassStage(float a, float k, float w, float c1_nf, float c2_nf);

// High-pass stage: C from the input to node 1, C from node 1 to the
// non-inverting input, R1 from there to ground, R2 from the output back to
// node 1; amplifier gain 1 + R4/R3 = K.
struct HighPassStage {
  float c = 0;                           // farads, both capacitors (H1)
  float r1 = 0, r2 = 0, r3 = 0, r4 = 0;  // ohms (H2 to H5)
};

// H1 to H5.
HighPassStage DesignHighPassStage(float a, float k, float w, float c_nf);

// What the design keeps of a stage: its capacitors and resistors.
StageValues StoredValues(const LowPassStage& stage);
StageValues StoredValues(const HighPassStage& stage);

}  // namespace morvane
