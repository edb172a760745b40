#include "values/resistor_text.h"

#include "format/number_text.h"

namespace morvane {

ResistorTextResult ResistorText(float ohms) {
  // Strictly above: the threshold itself is a (very large) resistor.
  if (ohms > kOpenThreshold) return {" Open", true};
  return {format::NumberText(ohms), false};
}

}  // namespace morvane
