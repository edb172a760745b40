#pragma once

#include "design/filter_spec.h"
#include "platform/console.h"

namespace morvane {

// The four questions of a new design: filter kind, number of stages, total
// gain and cut-off frequency, each asked until its answer passes; K and w
// derived from them.
FilterSpec SpecifyFilter(Console& console, float pi);

}  // namespace morvane
