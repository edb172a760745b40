#include "format/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace morvane::format {
namespace {

// A positive decimal D x 10^e: `digits` has no leading zero, `e` is the place
// of the last digit.
struct Decimal {
  std::string digits;
  int e = 0;
};

// The exact decimal expansion of `magnitude` (> 0, finite). A float widened to
// double has at most 112 significant decimal digits, so asking for 150 leaves
// nothing for the conversion to round: every digit it writes is exact.
Decimal ExactDecimal(double magnitude) {
  constexpr int kFractionDigits = 150;
  char buffer[kFractionDigits + 16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, kFractionDigits);
  // Layout: d.ddd...de±XX
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e_pos = text.find('e');
  Decimal d;
  d.digits.push_back(text[0]);
  d.digits.append(text.substr(2, e_pos - 2));
  const int leading_exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str());
  d.e = leading_exponent - static_cast<int>(d.digits.size()) + 1;
  return d;
}

void RemoveTrailingZeros(Decimal& d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.e;
  }
}

// Keeps the first `keep` digits and rounds up when the next digit is 5 or
// more. Only that one digit is looked at: with exact digits below it, this is
// rounding half up; applied to already rounded digits it is the short-cut the
// printed text has always followed (one third keeps its 3s, two thirds end in 7).
void RoundAtDigit(Decimal& d, size_t keep) {
  if (d.digits.size() <= keep) return;
  const bool up = d.digits[keep] >= '5';
  d.e += static_cast<int>(d.digits.size() - keep);
  d.digits.resize(keep);
  if (!up) return;
  // Carry through nines: each 9 that overflows drops off the end.
  while (!d.digits.empty() && d.digits.back() == '9') {
    d.digits.pop_back();
    ++d.e;
  }
  if (d.digits.empty()) {
    d.digits.push_back('1');  // all nines: the next power of ten
  } else {
    ++d.digits.back();
  }
}

std::string FixedForm(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  const int k = d.e + n;  // digits before the point
  std::string text;
  if (k <= 0) {
    text.push_back('.');
    text.append(static_cast<size_t>(-k), '0');
    text.append(d.digits);
  } else if (k < n) {
    text.append(d.digits, 0, static_cast<size_t>(k));
    text.push_back('.');
    text.append(d.digits, static_cast<size_t>(k));
  } else {
    text.append(d.digits);
    text.append(static_cast<size_t>(k - n), '0');
  }
  return text;
}

std::string ExponentForm(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  const int x = d.e + n - 1;
  std::string text(1, d.digits[0]);
  if (n > 1) {
    text.push_back('.');
    text.append(d.digits, 1);
  }
  text += x >= 0 ? "E+" : "E-";
  const int magnitude = std::abs(x);
  text.push_back(static_cast<char>('0' + magnitude / 10));
  text.push_back(static_cast<char>('0' + magnitude % 10));
  return text;
}

std::string DigitText(float magnitude) {
  Decimal d = ExactDecimal(static_cast<double>(magnitude));
  // Library conversions round a half to even; the text rounds it up, so the
  // 16-digit rounding is done here on exact digits.
  RoundAtDigit(d, 16);
  RemoveTrailingZeros(d);
  RoundAtDigit(d, 7);
  RemoveTrailingZeros(d);
  const int n = static_cast<int>(d.digits.size());
  const bool fixed = std::abs(d.e) <= 7 && d.e + n <= 7;
  return fixed ? FixedForm(d) : ExponentForm(d);
}

}  // namespace

std::string NumberText(float value) {
  if (value == 0.0f) return " 0";  // negative zero too
  // The designer never produces these; a readable text beats a crash in the
  // middle of a listing.
  if (std::isnan(value)) return " NaN";
  std::string text(1, value < 0.0f ? '-' : ' ');
  text.append(std::isinf(value) ? "Inf" : DigitText(std::fabs(value)));
  return text;
}

std::string NumberText(std::int16_t value) {
  const int wide = value;  // -32768 has no 16-bit magnitude
  std::string text(1, wide < 0 ? '-' : ' ');
  text.append(std::to_string(std::abs(wide)));
  return text;
}

}  // namespace morvane::format
