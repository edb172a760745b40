/*
 * Repeats a prompt until ReadTextAnswer yields a string; an empty optional rejects the line,
 * whereas an empty string would be returned.
 */
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "driver/input/ask.h"

namespace morvane {

std::string AskText(Console& console, std::string_view prompt) {
  for (;;) {
    console.Write(prompt);
    std::optional<std::string> answer = ReadTextAnswer(console.ReadLine(prompt));
    if (answer) return *std::move(answer);
    RejectAnswerLine(console, "");
  }
}

}  // namespace morvane
