#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::utf8 {

// A byte that opens a character: anything but a continuation byte. Text that
// is not valid UTF-8 still counts one character per such byte, so a stray
// continuation byte joins the character before it.
inline bool StartsCharacter(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// Characters (code points) in the text. Inline: every print item on the
// console is counted.
inline std::size_t CountCharacters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if (StartsCharacter(static_cast<unsigned char>(c))) ++count;
  }
  return count;
}

// Bytes taken by the first `characters` characters (all of it if shorter).
std::size_t PrefixBytes(std::string_view text, std::size_t characters);

// The UTF-8 bytes of one code point.
std::string Encode(char32_t code_point);

// Assembles code points from keyboard bytes one byte at a time. Bytes that
// cannot form a character (a lone continuation byte, an overlong form, a
// surrogate) are dropped.
class Decoder {
 public:
  // The finished code point, or nothing while a character is incomplete or
  // the byte was dropped.
  std::optional<char32_t> Feed(unsigned char byte);
  bool InCharacter() const { return remaining_ > 0; }
  void Reset() { remaining_ = 0; }

 private:
  char32_t partial_ = 0;
  char32_t minimum_ = 0;  // smallest code point the lead byte may stand for
  int remaining_ = 0;     // continuation bytes still expected
};

}  // namespace morvane::utf8
