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

// The bytes a character takes by the form of its first byte (1 to 4), or 0
// for a byte that opens none: a continuation byte, F8 to FF.
int LengthOpenedBy(unsigned char lead);

// The one rule of what a character is, for the keyboard and for every text
// the simulator writes: the length of the well-formed character at the start
// of `text` (shortest form, no surrogate, at most U+10FFFF) with `code` set
// to it, or 0 when the text does not start with one.
std::size_t DecodeFirst(std::string_view text, char32_t& code);

// Assembles code points from keyboard bytes one byte at a time, by the rule
// of DecodeFirst. Bytes that cannot form a character (a lone continuation
// byte, an overlong form, a surrogate) are dropped.
class Decoder {
 public:
  // The finished code point, or nothing while a character is incomplete or
  // the byte was dropped.
  std::optional<char32_t> Feed(unsigned char byte);
  bool InCharacter() const { return remaining_ > 0; }
  void Reset() { remaining_ = 0; }

 private:
  char bytes_[4] = {};
  std::size_t size_ = 0;  // bytes of the character so far
  int remaining_ = 0;     // continuation bytes still expected
};

}  // namespace morvane::utf8
