/*
 * Repeats a prompt until the line typed reads as a number; whether the number is in range is left
 * to the caller.
 */
#include <string_view>

#include "driver/input/ask.h"

namespace morvane {

namespace {

std::string_view RejectionMessage(NumberReading reading) {
  switch (reading) {
    case NumberReading::kOverflow:
      return "Overflow";
    case NumberReading::kTypeMismatch:
      return "Type mismatch";
    // Other rejections carry no text. kNumber does not reach this point, since AskNumber has
    // already returned.
    default:
      return "";
  }
}

}  // namespace

float AskNumber(Console& console, std::string_view prompt) {
  for (;;) {
    console.Write(prompt);
    const NumberAnswer answer = ReadNumberAnswer(console.ReadLine(prompt));
    if (answer.reading == NumberReading::kNumber) return answer.value;
    RejectAnswerLine(console, RejectionMessage(answer.reading));
  }
}

}  // namespace morvane
