#pragma once

#include <string_view>

namespace morvane {

enum class NumberReading { kNumber, kUnreadable, kOverflow, kTypeMismatch };

struct NumberAnswer {
  NumberReading reading = NumberReading::kUnreadable;
  float value = 0.0f;
};

// A number answer line as AskNumber reads it, without the console.
NumberAnswer ReadNumberAnswer(std::string_view line);

}  // namespace morvane
