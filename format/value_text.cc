/*
 * Drops NumberText's first character, so a negative value would lose its minus.
 */
#include "format/value_text.h"

#include "format/number_text.h"

namespace morvane::format {

std::string ResistanceText(float ohms) { return NumberText(ohms).substr(1); }

// 1E-06 farads gives "1000".
std::string CapacitanceText(float farads) { return NumberText(Nanofarads(farads)).substr(1); }

}  // namespace morvane::format
