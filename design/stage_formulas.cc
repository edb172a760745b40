#include "design/stage_formulas.h"

#include <cmath>

#include "design/design_constants.h"

namespace morvane {

namespace {

using Wide = long double;

}  // namespace

float LowPassC1Limit(float a, float k, float c2_nf) {
  // F1: (a·a + (4·K − 4)) / 4 · C2, with 4·K − 4 taken as 4·K + (−4).
  return static_cast<float>((Wide{a} * a + (Wide{4} * k + Wide{-4})) / 4 * c2_nf);
}

float LowPassFarads(float nanofarads) {
  return static_cast<float>(Wide{nanofarads} * Wide{kLowPassFaradsPerNanofarad});
}

float LowPassDiscriminantHead(float a, float k, float c2) {
  return static_cast<float>((Wide{a} * a + (Wide{4} * k + Wide{-4})) * c2 * c2);
}

LowPassStage DesignLowPassStage(float a, float k, float w, float c1_nf, float c2_nf) {
  LowPassStage s;
  s.c1 = LowPassFarads(c1_nf);  // F2
  s.c2 = LowPassFarads(c2_nf);  // F3
  // F4: (a·a + (4·K − 4)) · c2 · c2 − 4 · c1 · c2
  s.d = static_cast<float>((Wide{a} * a + (Wide{4} * k + Wide{-4})) * s.c2 * s.c2 -
                           Wide{4} * s.c1 * s.c2);
  // With C1 at its limit, or within rounding of it, D can come out a hair
  // below 0 from the single-precision c1 and c2; the true discriminant is 0.
  if (s.d < 0) s.d = 0;
  // F5: 2 / ((a · c2 + √D) · w); the root of D widened, not of the float.
  s.r1 = static_cast<float>(Wide{2} / ((Wide{a} * s.c2 + std::sqrt(Wide{s.d})) * w));
  // F6: 1 / ((((w · w) · R1) · c2) · c1)
  s.r2 = static_cast<float>(Wide{1} / (Wide{w} * w * s.r1 * s.c2 * s.c1));
  if (k == 1.0f) {  // F7
    s.r3 = kOpenResistance;
    s.r4 = 0;
  } else {  // F8: R3 = (R1 + R2) / (K − 1) · K; R4 = (R1 + R2) · K
    s.r3 = static_cast<float>((Wide{s.r1} + s.r2) / (Wide{k} + Wide{-1}) * k);
    s.r4 = static_cast<float>((Wide{s.r1} + s.r2) * k);
  }
  return s;
}

HighPassStage DesignHighPassStage(float a, float k, float w, float c_nf) {
  HighPassStage s;
  // H1: C · 1e-9 with the single-precision constant.
  s.c = static_cast<float>(Wide{c_nf} * Wide{kHighPassFaradsPerNanofarad});
  // H2: 4 / ((√(a·a + (8·K − 8)) + a) · c · w), with 8·K − 8 as 8·K + (−8).
  const Wide root = std::sqrt(Wide{a} * a + (Wide{8} * k + Wide{-8}));
  s.r1 = static_cast<float>(Wide{4} / ((root + a) * s.c * w));
  // H3: 1 / ((((R1 · c) · c) · w) · w)
  s.r2 = static_cast<float>(Wide{1} / (Wide{s.r1} * s.c * s.c * w * w));
  if (k == 1.0f) {  // H4
    s.r3 = kOpenResistance;
    s.r4 = 0;
  } else {  // H5: R3 = K / (K − 1) · R1; R4 = K · R1
    s.r3 = static_cast<float>(Wide{k} / (Wide{k} + Wide{-1}) * s.r1);
    s.r4 = static_cast<float>(Wide{k} * s.r1);
  }
  return s;
}

StageValues StoredValues(const LowPassStage& stage) {
  return {.c1 = stage.c1, .c2 = stage.c2, .r1 = stage.r1, .r2 = stage.r2, .r3 = stage.r3,
          .r4 = stage.r4};
}

StageValues StoredValues(const HighPassStage& stage) {
  return {.c1 = stage.c, .c2 = stage.c, .r1 = stage.r1, .r2 = stage.r2, .r3 = stage.r3,
          .r4 = stage.r4};
}

}  // namespace morvane
