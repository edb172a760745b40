#pragma once

#include "design/butterworth_table.h"
#include "design/filter_spec.h"
#include "design/stage_formulas.h"

namespace morvane {

// Every number the program shows or writes must be finite. The stage formulas
// themselves check nothing, so a typed capacitance that would break them is
// refused where it is typed, like any value outside its range; the tests for
// that are all here. Tiny or huge but finite results are accepted.

// C2 of a low-pass design: its farad value is not 0, and for every stage the
// C1 limit and the C2 part of the discriminant are finite, so that some C1
// typed later always gives a usable stage.
bool IsUsableLowPassC2(const FilterSpec& filter, const ButterworthTable& table, float c2_nf);

// C1 of one low-pass stage: R1 to R4 finite, R1 and R2 above 0.
bool IsUsableLowPassStage(const LowPassStage& stage);

// C of a high-pass design: for every stage c, R1 to R4 finite, R1 and R2
// above 0.
bool IsUsableHighPassC(const FilterSpec& filter, const ButterworthTable& table, float c_nf);

// Any other result that is not finite (absurd gains or frequencies with the
// nearest standard capacitors) is a failure the program does not handle: it
// ends with the report "Overflow".
void RequireFinite(float value);
void RequireFinite(const LowPassStage& stage);
void RequireFinite(const HighPassStage& stage);

}  // namespace morvane
