#include "ask/read_number_answer.h"

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace morvane {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
bool IsTypeSuffix(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

constexpr NumberAnswer kUnreadable{NumberReading::kUnreadable, 0.0f};
constexpr NumberAnswer kOverflow{NumberReading::kOverflow, 0.0f};
constexpr NumberAnswer kTypeMismatch{NumberReading::kTypeMismatch, 0.0f};

// Exponents are saturated here while they are read: far beyond any float, yet
// no sum of it with a line's digit count can overflow.
constexpr long long kExponentCap = 1'000'000'000;
// Decimal exponents of the leading digit outside these bounds are certainly
// beyond the single range or certainly round to zero.
constexpr long long kLargestExponentTried = 64;
constexpr long long kSmallestExponentTried = -64;

NumberAnswer Number(float value) {
  // A negative zero (from -0 or a tiny negative value) would show as 0 yet
  // behave differently in the formulas; the user typed zero.
  return {NumberReading::kNumber, value == 0.0f ? 0.0f : value};
}

// Blanks may stand anywhere in a number, even between its digits.
std::string WithoutBlanks(std::string_view line) {
  std::string text;
  for (char c : line) {
    if (c != ' ' && c != '\t') text += c;
  }
  return text;
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  char Take() { return text_[pos_++]; }
  bool TakeIf(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  template <typename Predicate>
  std::string_view TakeWhile(Predicate is_wanted) {
    const std::size_t start = pos_;
    while (!AtEnd() && is_wanted(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct Decimal {
  bool negative = false;
  std::string_view whole_digits;
  std::string_view fraction_digits;
  bool has_point = false;
  bool has_exponent = false;
  long long exponent = 0;  // saturated at kExponentCap either way
  char suffix = '\0';
};

long long SaturatedExponent(std::string_view digits) {
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value >= kExponentCap) return kExponentCap;
  }
  return value;
}

// The written form alone; nothing is computed yet.
std::optional<Decimal> ScanDecimal(std::string_view text) {
  Cursor cursor(text);
  Decimal number;
  if (cursor.TakeIf('-')) {
    number.negative = true;
  } else {
    cursor.TakeIf('+');
  }
  number.whole_digits = cursor.TakeWhile(IsDigit);
  if (cursor.TakeIf('.')) {
    number.has_point = true;
    number.fraction_digits = cursor.TakeWhile(IsDigit);
  }
  // A point or an exponent alone is not a number.
  if (number.whole_digits.empty() && number.fraction_digits.empty()) return std::nullopt;
  if (IsExponentLetter(cursor.Peek())) {
    cursor.Take();
    number.has_exponent = true;
    bool negative_exponent = false;
    if (cursor.TakeIf('-')) {
      negative_exponent = true;
    } else {
      cursor.TakeIf('+');
    }
    const std::string_view exponent_digits = cursor.TakeWhile(IsDigit);
    if (exponent_digits.empty()) return std::nullopt;
    number.exponent = SaturatedExponent(exponent_digits);
    if (negative_exponent) number.exponent = -number.exponent;
  }
  if (IsTypeSuffix(cursor.Peek())) number.suffix = cursor.Take();
  if (!cursor.AtEnd()) return std::nullopt;
  return number;
}

// A whole number written with "%" must fit a 16-bit signed integer.
bool FitsShortInteger(const Decimal& number) {
  const std::string_view digits = number.whole_digits;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return true;
  const std::string_view significant = digits.substr(first);
  if (significant.size() > 5) return false;
  int value = 0;
  for (char c : significant) value = value * 10 + (c - '0');
  return value <= (number.negative ? 32768 : 32767);
}

bool SuffixSuits(const Decimal& number) {
  const bool whole = !number.has_point && !number.has_exponent;
  switch (number.suffix) {
    case '%':
      return whole && FitsShortInteger(number);
    case '&':
      return whole;
    default:
      return true;
  }
}

// The exact decimal value rounded to single precision in one step: its
// significant digits and the power of ten of the first one go to the
// correctly rounding conversion, never through a wider float on the way.
NumberAnswer RoundDecimal(const Decimal& number) {
  std::string digits;
  digits.reserve(number.whole_digits.size() + number.fraction_digits.size());
  digits.append(number.whole_digits);
  digits.append(number.fraction_digits);
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return Number(0.0f);
  const std::size_t last = digits.find_last_not_of('0');
  const long long leading_exponent = static_cast<long long>(number.whole_digits.size()) -
                                     static_cast<long long>(first) - 1 + number.exponent;
  if (leading_exponent > kLargestExponentTried) return kOverflow;
  if (leading_exponent < kSmallestExponentTried) return Number(0.0f);

  std::string normalized;
  normalized.reserve(last - first + 16);
  if (number.negative) normalized += '-';
  normalized += digits[first];
  if (last > first) {
    normalized += '.';
    normalized.append(digits, first + 1, last - first);
  }
  normalized += 'e';
  normalized += std::to_string(leading_exponent);

  float value = 0.0f;
  const char* begin = normalized.data();
  const char* end = begin + normalized.size();
  const auto [ptr, error] = std::from_chars(begin, end, value, std::chars_format::scientific);
  if (error == std::errc::result_out_of_range) {
    // Out of range one way or the other: huge is beyond the single range,
    // tiny rounds to zero.
    return leading_exponent > 0 ? kOverflow : Number(0.0f);
  }
  if (error != std::errc() || ptr != end) return kUnreadable;
  return Number(value);
}

NumberAnswer ReadDecimal(std::string_view text) {
  const std::optional<Decimal> number = ScanDecimal(text);
  if (!number) return kUnreadable;
  if (!SuffixSuits(*number)) return kTypeMismatch;
  return RoundDecimal(*number);
}

// Octal digits regrouped as hexadecimal ones, so that one correctly rounding
// conversion serves both bases.
std::string OctalAsHex(std::string_view octal) {
  std::string bits;
  bits.reserve(octal.size() * 3 + 3);
  for (char c : octal) {
    const int digit = c - '0';
    bits += (digit & 4) ? '1' : '0';
    bits += (digit & 2) ? '1' : '0';
    bits += (digit & 1) ? '1' : '0';
  }
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex;
  hex.reserve(bits.size() / 4);
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    const int nibble = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                       (bits[i + 3] - '0');
    hex += "0123456789abcdef"[nibble];
  }
  return hex;
}

// A whole number of any size, read as the plain non-negative value its
// digits say and rounded to single precision like a decimal one.
NumberAnswer RoundHexDigits(std::string_view hex) {
  const std::size_t first = hex.find_first_not_of('0');
  if (first == std::string_view::npos) return Number(0.0f);
  const std::string_view significant = hex.substr(first);
  float value = 0.0f;
  const char* begin = significant.data();
  const char* end = begin + significant.size();
  const auto [ptr, error] = std::from_chars(begin, end, value, std::chars_format::hex);
  if (error == std::errc::result_out_of_range) return kOverflow;
  if (error != std::errc() || ptr != end) return kUnreadable;
  return Number(value);
}

// "&H" and hexadecimal digits, or "&O" or "&" alone and octal digits; no
// sign and no type suffix.
NumberAnswer ReadOtherBase(std::string_view text) {
  Cursor cursor(text);
  cursor.Take();  // the "&"
  const bool hex = cursor.TakeIf('H') || cursor.TakeIf('h');
  if (!hex && !cursor.TakeIf('O')) cursor.TakeIf('o');
  const std::string_view digits = cursor.TakeWhile(hex ? IsHexDigit : IsOctalDigit);
  if (digits.empty() || !cursor.AtEnd()) return kUnreadable;
  return RoundHexDigits(hex ? std::string(digits) : OctalAsHex(digits));
}

}  // namespace

NumberAnswer ReadNumberAnswer(std::string_view line) {
  const std::string text = WithoutBlanks(line);
  if (text.empty()) return Number(0.0f);
  if (text.front() == '&') return ReadOtherBase(text);
  return ReadDecimal(text);
}

}  // namespace morvane
