/*
 * Reports an unreadable answer line and returns; asking again is left to the caller.
 */
#include <string_view>

#include "ask/ask.h"

namespace morvane {

void RejectAnswerLine(Console& console, std::string_view message) {
  console.Write("\n");
  if (!message.empty()) {
    console.Write(message);
    console.Write("\n");
  }
  console.Write("Redo from start\n");
}

}  // namespace morvane
