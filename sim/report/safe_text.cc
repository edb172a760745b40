/*
 * Walks text as UTF-8 one character at a time and rebuilds it under the escaping rules of JSON,
 * XML, plain text or CSV. ForEachCharacter does the walk for the writers and SequenceLength judges
 * each step, so a writer only decides what becomes of a code point and its bytes. Bytes that do
 * not decode arrive as U+FFFD, which keeps the result valid UTF-8. CsvField takes PrintableText's
 * result and adds the quoting.
 */
#include "sim/report/safe_text.h"

#include <cstdint>
#include <cstdio>

namespace morvane::sim {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `text`
// (shortest form, no surrogates, at most U+10FFFF), or 0. `code` is its
// code point.
std::size_t SequenceLength(std::string_view text, std::uint32_t& code) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // `text` must not be empty here; the loop in ForEachCharacter sees to that.
  unsigned char lead = byte(0);
  // C0 and C1 could only begin overlong forms, and F5 upward only codes past U+10FFFF.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || length > text.size()) return 0;
  // Keeps the lead byte's payload bits: for length 3 the mask is 0x0F, so E2 gives 2.
  code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Indexed by length: E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Calls `write(code, bytes)` for each character, with an invalid byte given
// as U+FFFD on its own.
template <typename Write>
void ForEachCharacter(std::string_view text, Write write) {
  while (!text.empty()) {
    std::uint32_t code = 0;
    std::size_t length = SequenceLength(text, code);
    if (length == 0) {
      write(0xFFFD, kReplacement);
      // Drops one byte only, so a good character after a broken lead survives: C3 41 gives U+FFFD,
      // then 'A'.
      text.remove_prefix(1);
      continue;
    }
    write(code, text.substr(0, length));
    text.remove_prefix(length);
  }
}

}  // namespace

std::string JsonStringBody(std::string_view text) {
  std::string out;
  ForEachCharacter(text, [&](std::uint32_t code, std::string_view bytes) {
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20) {
      // Six characters and the terminating null fit.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(code));
      out += buffer;
    } else {
      out += bytes;
    }
  });
  return out;
}

std::string XmlText(std::string_view text) {
  std::string out;
  ForEachCharacter(text, [&](std::uint32_t code, std::string_view bytes) {
    switch (code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += IsControl(code) ? kReplacement : bytes;
    }
  });
  return out;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  ForEachCharacter(text, [&](std::uint32_t code, std::string_view bytes) {
    out += IsControl(code) && code != '\n' ? kReplacement : bytes;
  });
  return out;
}

std::string CsvField(std::string_view raw) {
  const std::string text = PrintableText(raw);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // a"b comes out as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace morvane::sim
