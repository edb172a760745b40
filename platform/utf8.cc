/*
 * Cuts, writes and reads UTF-8 by the bit patterns of its bytes. PrefixBytes and Encode keep no
 * state, while Decoder carries a character from one Feed call to the next. A lead byte sets how
 * many bytes are due and the smallest value allowed; each continuation byte then adds six bits.
 */
#include "platform/utf8.h"

namespace morvane::utf8 {

std::size_t PrefixBytes(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Stops at the lead byte after the wanted characters: for "aé" and 1, seen is 1 at index 1, so
    // 1 is returned.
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

std::optional<char32_t> Decoder::Feed(unsigned char byte) {
  if ((byte & 0xC0) == 0x80) {
    if (remaining_ == 0) return std::nullopt;  // continuation without a lead
    partial_ = (partial_ << 6) | (byte & 0x3F);
    if (--remaining_ > 0) return std::nullopt;
    bool surrogate = partial_ >= 0xD800 && partial_ <= 0xDFFF;
    // C0 80 adds up to 0, below its minimum 0x80, and is dropped.
    if (partial_ < minimum_ || partial_ > 0x10FFFF || surrogate) return std::nullopt;
    return partial_;
  }
  // A new lead byte abandons an unfinished character.
  remaining_ = 0;
  if (byte < 0x80) return static_cast<char32_t>(byte);
  if ((byte & 0xE0) == 0xC0) {
    partial_ = byte & 0x1F, remaining_ = 1, minimum_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    partial_ = byte & 0x0F, remaining_ = 2, minimum_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    partial_ = byte & 0x07, remaining_ = 3, minimum_ = 0x10000;
  }
  // F8 to FF match no lead pattern: remaining_ stays 0, so continuation bytes after them are
  // dropped too.
  return std::nullopt;
}

}  // namespace morvane::utf8
