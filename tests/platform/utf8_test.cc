#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace morvane::utf8 {
namespace {

// The characters of `bytes` read at once, as the simulator escapes text:
// a byte that starts no well-formed character is passed over.
std::u32string ReadWhole(std::string_view bytes) {
  std::u32string out;
  while (!bytes.empty()) {
    char32_t code = 0;
    const std::size_t length = DecodeFirst(bytes, code);
    if (length > 0) out += code;
    bytes.remove_prefix(length > 0 ? length : 1);
  }
  return out;
}

// The characters of `bytes` fed one byte at a time, as keys arrive.
std::u32string FeedByByte(std::string_view bytes) {
  std::u32string out;
  Decoder decoder;
  for (char c : bytes) {
    if (std::optional<char32_t> code = decoder.Feed(static_cast<unsigned char>(c))) out += *code;
  }
  return out;
}

// The keyboard and the simulator's outputs take the same bytes for a
// character: the shortest form of a code point up to U+10FFFF that is no
// surrogate, and nothing else.
TEST(Utf8, WholeTextAndByteByByteAgreeOnWhatACharacterIs) {
  const struct {
    const char* what;
    std::string bytes;
    std::u32string characters;
  } cases[] = {
      {"a character of each length", "A\xC3\xA9\xE2\x89\xA5\xF0\x9F\x98\x80",
       U"A\u00E9\u2265\U0001F600"},
      {"where each length begins and ends",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
       U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000"},
      {"the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"beyond the last code point", "\xF4\x90\x80\x80x", U"x"},
      {"a lead byte of no length", "\xF8\x88\x80\x80\x80\xFFx", U"x"},
      {"an overlong NUL", "\xC0\x80x", U"x"},
      {"an overlong slash of three bytes", "\xE0\x80\xAFx", U"x"},
      {"an overlong of four bytes", "\xF0\x8F\xBF\xBFx", U"x"},
      {"a surrogate", "\xED\xA0\x80x\xED\xBF\xBF", U"x"},
      {"a stray continuation byte", "\x80x\xBF", U"x"},
      {"a character cut short by another", "\xE2\x82\xE2\x82\xAC", U"\u20AC"},
      {"a character cut short by plain text", "\xF0\x9F\x98x", U"x"},
      {"a character cut short by the end", "x\xE2\x89", U"x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadWhole(c.bytes), c.characters);
    EXPECT_EQ(FeedByByte(c.bytes), c.characters);
    std::string encoded;
    for (char32_t code : c.characters) encoded += Encode(code);
    EXPECT_EQ(ReadWhole(encoded), c.characters);
  }
}

}  // namespace
}  // namespace morvane::utf8
