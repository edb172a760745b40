#include "sim/read/part_value.h"

#include <cctype>
#include <cmath>
#include <string>

#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

struct Scale {
  std::string_view name;  // upper case
  double factor;
};

// MEG before M, so that "1MEG" is not read as milli followed by "EG".
constexpr Scale kScales[] = {{"MEG", 1e6}, {"T", 1e12}, {"G", 1e9},         {"K", 1e3},
                             {"M", 1e-3},  {"U", 1e-6}, {"\xC2\xB5", 1e-6}, {"N", 1e-9},
                             {"P", 1e-12}, {"F", 1e-15}};

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool IsUnitWord(std::string_view upper, Unit unit) {
  switch (unit) {
    case Unit::kNone:
      return false;
    case Unit::kOhm:
      return upper == "OHM" || upper == "OHMS" || upper == "\xCE\xA9";
    case Unit::kFarad:
      return upper == "F";
    case Unit::kHertz:
      return upper == "HZ";
    case Unit::kVoltPerMicrosecond:
      return upper == "V/US" || upper == "V/\xC2\xB5S";
  }
  return false;
}

// The length of the decimal number at the start of text: sign, digits with
// at most one point, an exponent only when digits follow its E.
std::size_t NumberLength(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

const Scale* ScaleAt(std::string_view upper) {
  for (const Scale& scale : kScales)
    if (upper.substr(0, scale.name.size()) == scale.name) return &scale;
  return nullptr;
}

// A value taken apart: the number as it would be written with a point, and
// its scale (nullptr: none).
struct Parts {
  std::string number;
  const Scale* scale = nullptr;
  bool readable = false;
};

Parts Split(std::string_view text, Unit unit) {
  Parts parts;
  const std::string upper = Upper(text);
  const std::size_t length = NumberLength(text);
  std::string_view number = text.substr(0, length);
  std::string_view tail = std::string_view(upper).substr(length);
  const bool whole_digits =
      length > 0 && number.find_first_not_of("0123456789") == std::string_view::npos;
  // "4k7": the suffix stands for the decimal point between whole digits.
  if (const Scale* scale = ScaleAt(tail); whole_digits && scale &&
                                          tail.size() > scale->name.size() &&
                                          IsDigit(tail[scale->name.size()])) {
    std::string_view rest = tail.substr(scale->name.size());
    std::size_t fraction = 0;
    while (fraction < rest.size() && IsDigit(rest[fraction])) ++fraction;
    parts.number = std::string(number) + "." + std::string(rest.substr(0, fraction));
    parts.scale = scale;
    tail = Trim(rest.substr(fraction));
    parts.readable = tail.empty() || IsUnitWord(tail, unit);
    return parts;
  }
  parts.number = std::string(number);
  tail = Trim(tail);
  if (tail.empty() || IsUnitWord(tail, unit)) {
    parts.readable = true;
    return parts;
  }
  const Scale* scale = ScaleAt(tail);
  if (!scale) return parts;
  std::string_view rest = Trim(tail.substr(scale->name.size()));
  parts.scale = scale;
  parts.readable = rest.empty() || IsUnitWord(rest, unit);
  return parts;
}

}  // namespace

std::optional<double> ParsePartValue(std::string_view text, Unit unit) {
  Parts parts = Split(Trim(text), unit);
  if (!parts.readable) return std::nullopt;
  std::optional<double> number = ParseNumber(parts.number);
  if (!number) return std::nullopt;
  double value = parts.scale ? *number * parts.scale->factor : *number;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

bool HasMilliSuffix(std::string_view text) {
  Parts parts = Split(Trim(text), Unit::kNone);
  return parts.scale && parts.scale->name == "M";
}

}  // namespace morvane::sim
