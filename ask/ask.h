#pragma once

#include <optional>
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

// The letters a to z in upper case, leading blanks removed, the first
// character kept; empty stays empty.
std::string ChoiceLetter(std::string_view answer);

// The reading rules alone, without the console.
std::optional<std::string> ReadTextAnswer(std::string_view line);

enum class NumberReading { kNumber, kUnreadable, kOverflow, kTypeMismatch };
struct NumberAnswer {
  NumberReading reading = NumberReading::kUnreadable;
  float value = 0.0f;
};
NumberAnswer ReadNumberAnswer(std::string_view line);

// What the user sees after an unreadable line, the answer line already ended:
// an empty line, `message` on its own line unless it is empty, then
// "Redo from start".
void RejectAnswerLine(Console& console, std::string_view message);

}  // namespace morvane
