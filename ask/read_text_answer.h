#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// A text answer line as AskText reads it, without the console; nothing when
// the line cannot be read.
std::optional<std::string> ReadTextAnswer(std::string_view line);

}  // namespace morvane
