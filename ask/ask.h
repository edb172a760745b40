#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace morvane {

// Writes the prompt as it stands and reads answer lines until one reads as a
// text; an unreadable line gets an empty line, "Redo from start" and the
// prompt again.
std::string AskText(Console& console, std::string_view prompt);

// The same for a number, rounded to single precision; a number beyond the
// single range adds "Overflow", an unsuitable type suffix "Type mismatch".
float AskNumber(Console& console, std::string_view prompt);

}  // namespace morvane
