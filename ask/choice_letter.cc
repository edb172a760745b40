#include "ask/choice_letter.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

namespace {

// Bytes in the UTF-8 character starting at the front of `text`; a byte that
// does not start a complete character counts alone.
std::size_t FirstCharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Only a to z: the choice letters are plain ASCII whatever the locale says.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string ChoiceLetter(std::string_view answer) {
  while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
  if (answer.empty()) return {};
  // A whole character, so that a letter outside ASCII is never cut in half.
  std::string letter(answer.substr(0, FirstCharacterLength(answer)));
  for (char& c : letter) c = UpperAscii(c);
  return letter;
}

}  // namespace morvane
