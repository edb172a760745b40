#pragma once

#include <functional>

#include "design/filter_spec.h"
#include "format/series.h"
#include "platform/console.h"

namespace morvane {

enum class CapacitorMode : char { kSpecify = 'S', kNearest = 'N' };

// "S)pecify capacitors or use N)earest standard value? " until S or N.
CapacitorMode AskCapacitorMode(Console& console);

// Whether a typed capacitance (nF) keeps the stage arithmetic finite.
using CapacitanceTest = std::function<bool(float nanofarads)>;

// The capacitor every stage shares, in nF: C2 of a low-pass design, C of a
// high-pass one. Nearest: the E12 value nearest 10000 / Fc, shown as "C2=" or
// "C=". Specify: hint "… should be near" 10000 / Fc, then the value typed, asked
// again while it is 0 or less or fails `usable`.
float ChooseCommonCapacitor(Console& console, FilterKind kind, CapacitorMode mode, float fc,
                            const format::Series& e12, const CapacitanceTest& usable);

// C1 of one low-pass stage, in nF. Nearest: the E12 value at or below the
// limit. Specify: hint "C1 should be <" the limit, then a value typed strictly
// between 0 and the limit that passes `usable`.
float ChooseC1(Console& console, CapacitorMode mode, float c1_limit, const format::Series& e12,
               const CapacitanceTest& usable);

}  // namespace morvane
