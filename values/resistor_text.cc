#include "values/resistor_text.h"

#include "values/number_text.h"

namespace morvane {

ResistorTextResult ResistorText(float ohms) {
  // Strictly above: the threshold itself is a (very large) resistor.
  if (ohms > kOpenThreshold) return {" Open", true};
  return {NumberText(ohms), false};
}

}  // namespace morvane
