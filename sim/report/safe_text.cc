/*
 * Turns arbitrary bytes into text that fits a JSON string, XML, a terminal or a CSV field. The
 * input is decoded as UTF-8, and each character is copied, escaped or replaced by U+FFFD as the
 * target format needs. The CSV form builds on the terminal form, and no state is kept between
 * calls.
 */
#include "sim/report/safe_text.h"

#include <cstdio>

#include "platform/utf8.h"

namespace morvane::sim {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Calls `write(code, bytes)` for each character, with an invalid byte given
// as U+FFFD on its own.
template <typename Write>
void ForEachCharacter(std::string_view text, Write write) {
  // Every pass removes at least one byte, so the loop ends on any input; after a failure decoding
  // resumes at the very next byte.
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = utf8::DecodeFirst(text, code);
    if (length == 0) {
      write(0xFFFD, kReplacement);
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
  ForEachCharacter(text, [&](char32_t code, std::string_view bytes) {
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20) {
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
  ForEachCharacter(text, [&](char32_t code, std::string_view bytes) {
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
        // Tabs and line ends count as controls here, so they become U+FFFD too.
        out += IsControl(code) ? kReplacement : bytes;
    }
  });
  return out;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    // A report is nearly all printable ASCII: such a run goes over as it is.
    std::size_t plain = 0;
    while (plain < text.size()) {
      const auto byte = static_cast<unsigned char>(text[plain]);
      // The run stops at DEL, at a control other than a line feed and at any non-ASCII byte, which
      // the decoder below then handles.
      if (byte >= 0x7F || (byte < 0x20 && byte != '\n')) break;
      ++plain;
    }
    out.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) break;
    char32_t code = 0;
    const std::size_t length = utf8::DecodeFirst(text, code);
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    out += IsControl(code) && code != '\n' ? kReplacement : text.substr(0, length);
    text.remove_prefix(length);
  }
  return out;
}

std::string PrintableLine(std::string_view text) {
  std::string out;
  ForEachCharacter(text, [&](char32_t code, std::string_view bytes) {
    out += IsControl(code) ? kReplacement : bytes;
  });
  return out;
}

std::string CsvField(std::string_view raw) {
  const std::string text = PrintableText(raw);
  // Cleaning comes first, so a carriage return is already U+FFFD here. The text a"b comes out as
  // "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace morvane::sim
