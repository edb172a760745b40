#include "ask/ask.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ask/read_number_answer.h"
#include "ask/read_text_answer.h"

namespace morvane {

namespace {

// What the user sees after an unreadable line, the answer line already ended:
// an empty line, `message` on its own line unless it is empty, then
// "Redo from start".
void RejectAnswerLine(Console& console, std::string_view message) {
  console.Write("\n");
  if (!message.empty()) {
    console.Write(message);
    console.Write("\n");
  }
  console.Write("Redo from start\n");
}

std::string_view RejectionMessage(NumberReading reading) {
  switch (reading) {
    case NumberReading::kOverflow:
      return "Overflow";
    case NumberReading::kTypeMismatch:
      return "Type mismatch";
    default:
      return "";
  }
}

}  // namespace

std::string AskText(Console& console, std::string_view prompt) {
  for (;;) {
    console.Write(prompt);
    std::optional<std::string> answer = ReadTextAnswer(console.ReadLine(prompt));
    if (answer) return *std::move(answer);
    RejectAnswerLine(console, "");
  }
}

float AskNumber(Console& console, std::string_view prompt) {
  for (;;) {
    console.Write(prompt);
    const NumberAnswer answer = ReadNumberAnswer(console.ReadLine(prompt));
    if (answer.reading == NumberReading::kNumber) return answer.value;
    RejectAnswerLine(console, RejectionMessage(answer.reading));
  }
}

}  // namespace morvane
