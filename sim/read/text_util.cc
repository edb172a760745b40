/*
 * Turns text into numbers and numbers into text. ParseNumber checks the form of the text before it
 * converts, and the three writers differ in how many digits they keep: ExactText keeps what the
 * double needs, WrittenValue rounds to 15 significant digits first, ShortText cuts to what a
 * reader wants. The functions share no state.
 */
#include "sim/read/text_util.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace morvane::sim {

// Works byte by byte, so the result is as long as the input. Split in part_value.cc relies on this
// when it cuts the upper-case copy at an offset measured in the original.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool SameWord(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// The result is a view into the caller's characters and must not outlive them.
std::string_view Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::optional<double> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Only plain decimal forms: strtod alone would also take "inf", "nan", "0x1p3".
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  if (i < text.size() && text[i] == '.') ++i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  // "5." and ".5" pass, but a sign or a point alone has no digit and is refused.
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool exponent = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      ++i, exponent = true;
    if (!exponent) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  std::string copy(text);
  double value = std::strtod(copy.c_str(), nullptr);
  // A well-formed number can still overflow: "1e999" becomes infinity here.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string ExactText(double value) {
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

double WrittenValue(double value) {
  if (!std::isfinite(value) || value == 0) return value;
  char buffer[40];
  auto printed =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  // from_chars leaves this untouched when the rounded text is out of range, as for the largest
  // double, whose 15 digits round up past it.
  double rounded = value;
  std::from_chars(buffer, printed.ptr, rounded);
  return rounded;
}

std::string WrittenText(double value) { return ExactText(WrittenValue(value)); }

std::string ShortText(double value, int digits) {
  if (std::isnan(value)) return "n/a";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
  return buffer;
}

}  // namespace morvane::sim
