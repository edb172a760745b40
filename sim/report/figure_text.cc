/*
 * Formats one number and drops its sign when no digit from 1 to 9 comes before the unit: "+0.00 %"
 * becomes "0.00 %", "-0.01 dB" stays.
 */
#include "sim/report/figure_text.h"

#include <cstdio>

namespace morvane::sim {

std::string FigureText(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  std::string text = buffer;
  const std::size_t first_digit = text.find_first_of("123456789");
  const std::size_t end_of_number = text.find_first_not_of("+-0123456789.", 1);
  if ((text[0] == '-' || text[0] == '+') &&
      (first_digit == std::string::npos || first_digit >= end_of_number))
    text.erase(0, 1);
  return text;
}

}  // namespace morvane::sim
