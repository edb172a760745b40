/*
 * Converts between code points and UTF-8 bytes and finds where a number of characters ends.
 * Decoder::Feed gathers bytes up to the count LengthOpenedBy gives, then leaves the verdict to
 * DecodeFirst. LengthOpenedBy looks only at the lead's bit pattern, so C0 and F5 pass there and
 * are turned down by DecodeFirst on their value.
 */
#include "platform/utf8.h"

namespace morvane::utf8 {

std::size_t PrefixBytes(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cut falls on the start of the next character, so none is split: for C3 A9 21 and one
    // character, the 21 at index 2 ends the search.
    if (StartsCharacter(static_cast<unsigned char>(text[i])) && seen++ == characters) return i;
  }
  return text.size();
}

std::string Encode(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC gives E2 82 AC: the top 4 bits, then 6 and 6.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

int LengthOpenedBy(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::size_t DecodeFirst(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t length = static_cast<std::size_t>(LengthOpenedBy(byte(0)));
  if (length == 0 || length > text.size()) return 0;
  // The mask drops the length marker from the lead: 1F, 0F or 07 for 2, 3 or 4 bytes.
  char32_t value = length == 1 ? byte(0) : byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (StartsCharacter(byte(i))) return 0;
    value = value << 6 | (byte(i) & 0x3F);
  }
  // The smallest code point each length may stand for: a smaller one is an
  // overlong form (C0 80 for NUL), which could slip past a check of the bytes.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value < kSmallest[length] || value > 0x10FFFF || surrogate) return 0;
  code = value;
  return length;
}

std::optional<char32_t> Decoder::Feed(unsigned char byte) {
  if (!StartsCharacter(byte)) {
    if (remaining_ == 0) return std::nullopt;  // continuation without a lead
    bytes_[size_++] = static_cast<char>(byte);
    if (--remaining_ > 0) return std::nullopt;
    char32_t code = 0;
    // A rejected sequence returns 0, which never equals size_, at least 2 here.
    if (DecodeFirst(std::string_view(bytes_, size_), code) != size_) return std::nullopt;
    return code;
  }
  // A new lead byte abandons an unfinished character.
  remaining_ = 0;
  const int length = LengthOpenedBy(byte);
  if (length == 1) return static_cast<char32_t>(byte);
  // For F8 to FF the length is 0 and remaining_ stays 0, so continuation bytes after them are
  // dropped too.
  if (length > 1) {
    bytes_[0] = static_cast<char>(byte);
    size_ = 1;
    remaining_ = length - 1;
  }
  return std::nullopt;
}

}  // namespace morvane::utf8
