#include "design/stage_formulas.h"

#include <cmath>

#include "design/design_constants.h"
#include "values/extended.h"

namespace morvane {

namespace {

// a·a + (4·K − 4), the factor F1 and F4 share, not rounded.
Extended LowPassFactor(float a, float k) {
  return Extended{a} * a + (Extended{4} * k + Extended{-4});
}

}  // namespace

float LowPassC1Limit(float a, float k, float c2_nf) {
  // F1
  return static_cast<float>(LowPassFactor(a, k) / 4 * c2_nf);
}

float LowPassFarads(float nanofarads) {
  return static_cast<float>(Extended{nanofarads} * Extended{kLowPassFaradsPerNanofarad});
}

float LowPassDiscriminantHead(float a, float k, float c2) {
  return static_cast<float>(LowPassFactor(a, k) * c2 * c2);
}

LowPassStage DesignLowPassStage(float a, float k, float w, float c1_nf, float c2_nf) {
  LowPassStage s;
  s.c1 = LowPassFarads(c1_nf);  // F2
  s.c2 = LowPassFarads(c2_nf);  // F3
  // F4
  s.d = static_cast<float>(LowPassFactor(a, k) * s.c2 * s.c2 - Extended{4} * s.c1 * s.c2);
  // With C1 at its limit, or within rounding of it, D can come out a hair
  // below 0 from the single-precision c1 and c2; the true discriminant is 0.
  if (s.d < 0) s.d = 0;
  // F5, the root taken of D widened, not of the float.
  const Extended root_d = std::sqrt(Extended{s.d});
  s.r1 = static_cast<float>(Extended{2} / ((Extended{a} * s.c2 + root_d) * w));
  // F6
  s.r2 = static_cast<float>(Extended{1} / (Extended{w} * w * s.r1 * s.c2 * s.c1));
  if (k == 1.0f) {  // F7
    s.r3 = kOpenResistance;
    s.r4 = 0;
  } else {  // F8
    s.r3 = static_cast<float>((Extended{s.r1} + s.r2) / (Extended{k} + Extended{-1}) * k);
    s.r4 = static_cast<float>((Extended{s.r1} + s.r2) * k);
  }
  return s;
}

HighPassStage DesignHighPassStage(float a, float k, float w, float c_nf) {
  HighPassStage s;
  // H1
  s.c = static_cast<float>(Extended{c_nf} * Extended{kHighPassFaradsPerNanofarad});
  // H2
  const Extended root = std::sqrt(Extended{a} * a + (Extended{8} * k + Extended{-8}));
  s.r1 = static_cast<float>(Extended{4} / ((root + a) * s.c * w));
  // H3
  s.r2 = static_cast<float>(Extended{1} / (Extended{s.r1} * s.c * s.c * w * w));
  if (k == 1.0f) {  // H4
    s.r3 = kOpenResistance;
    s.r4 = 0;
  } else {  // H5
    s.r3 = static_cast<float>(Extended{k} / (Extended{k} + Extended{-1}) * s.r1);
    s.r4 = static_cast<float>(Extended{k} * s.r1);
  }
  return s;
}

StageValues StoredValues(const LowPassStage& stage) {
  return {.c1 = stage.c1,
          .c2 = stage.c2,
          .r1 = stage.r1,
          .r2 = stage.r2,
          .r3 = stage.r3,
          .r4 = stage.r4};
}

StageValues StoredValues(const HighPassStage& stage) {
  return {
      .c1 = stage.c, .c2 = stage.c, .r1 = stage.r1, .r2 = stage.r2, .r3 = stage.r3, .r4 = stage.r4};
}

}  // namespace morvane
