#pragma once

#include "values/stage_values.h"

namespace morvane {

// The component formulas of one stage. Every named quantity is stored as a
// float; every intermediate is held in long double (64-bit mantissa) and the
// expression is evaluated left to right in the order written, so that the
// stored values come out the same bit for bit on every build.

// Low-pass stage: R1 from the input to node 1, R2 from node 1 to the
// non-inverting input, C1 from there to ground, C2 from the output back to
// node 1; amplifier gain 1 + R4/R3 = K.
struct LowPassStage {
  float c1 = 0;  // farads
  float c2 = 0;  // farads
  float d = 0;   // discriminant under the root of R1, farads²
  float r1 = 0, r2 = 0, r3 = 0, r4 = 0;  // ohms
};

// The largest C1 (nF) for which the discriminant is not negative.
float LowPassC1Limit(float a, float k, float c2_nf);

// The part of the discriminant that depends on C2 alone:
// (a·a + (4·K − 4))·c2·c2, rounded to single.
float LowPassDiscriminantHead(float a, float k, float c2);

float LowPassFarads(float nanofarads);

LowPassStage DesignLowPassStage(float a, float k, float w, float c1_nf, float c2_nf);

// High-pass stage: C from the input to node 1, C from node 1 to the
// non-inverting input, R1 from there to ground, R2 from the output back to
// node 1; amplifier gain 1 + R4/R3 = K.
struct HighPassStage {
  float c = 0;  // farads, both capacitors
  float r1 = 0, r2 = 0, r3 = 0, r4 = 0;
};

HighPassStage DesignHighPassStage(float a, float k, float w, float c_nf);

// What the design keeps of a stage: its capacitors and resistors.
StageValues StoredValues(const LowPassStage& stage);
StageValues StoredValues(const HighPassStage& stage);

}  // namespace morvane
