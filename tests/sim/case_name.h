// Names for the cases of parameterized tests, so that ctest and a failure
// name the case rather than dumping its bytes.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace morvane::sim::testing {

// `text` as a test name: letters and digits kept, every other run of
// characters one underscore, none at either end; "-" before a digit is "minus".
inline std::string CaseName(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool minus = c == '-' && i + 1 < text.size() &&
                 std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                 (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
    if (minus) {
      if (!name.empty() && name.back() != '_') name += '_';
      name += "minus";
    } else if (std::isalnum(c)) {
      name += static_cast<char>(c);
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

}  // namespace morvane::sim::testing
