// Any 32-bit pattern of a finite float: its number text has the sign
// position, at most seven significant digits in the form the size calls for,
// and read back as an answer it is the value rounded to seven digits.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ask/read_number_answer.h"
#include "format/number_text.h"
#include "fuzz/fuzz_check.h"

namespace morvane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), IsDigit); }

// The significant digits of a digit text and the place of the last one.
struct Digits {
  std::string significant;  // no leading or trailing zero
  int last_place = 0;       // power of ten of the last significant digit
  int leading_place() const { return last_place + static_cast<int>(significant.size()) - 1; }
};

// `whole` and `fraction` are the digits either side of the point, `shift`
// the power of ten that multiplies them.
Digits SignificantDigits(std::string_view whole, std::string_view fraction, int shift) {
  std::string all(whole);
  all.append(fraction);
  const std::size_t first = all.find_first_not_of('0');
  const std::size_t last = all.find_last_not_of('0');
  FuzzCheck(first != std::string::npos, "a nonzero value shows a nonzero digit");
  Digits digits;
  digits.significant = all.substr(first, last - first + 1);
  digits.last_place =
      shift - static_cast<int>(fraction.size()) + static_cast<int>(all.size() - 1 - last);
  return digits;
}

// 1000, 470.5, .00125: no zero before the point, none after the last digit.
Digits ReadFixedForm(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  FuzzCheck(AllDigits(whole) && AllDigits(fraction), "fixed form is digits and at most one point");
  FuzzCheck(whole.empty() || whole[0] != '0', "no zero before the point or at the front");
  if (point != std::string_view::npos) {
    FuzzCheck(!fraction.empty() && fraction.back() != '0', "no trailing zero after the point");
  }
  const Digits digits = SignificantDigits(whole, fraction, 0);
  FuzzCheck(std::abs(digits.last_place) <= 7 &&
                digits.last_place + static_cast<int>(digits.significant.size()) <= 7,
            "fixed form only below ten million and down to the seventh decimal place");
  return digits;
}

// 1E+07, 1.2E-07: one digit, the others after a point, two exponent digits.
Digits ReadExponentForm(std::string_view text) {
  const std::size_t e = text.find('E');
  const std::string_view mantissa = text.substr(0, e);
  const std::string_view exponent = text.substr(e + 1);
  FuzzCheck(exponent.size() == 3 && (exponent[0] == '+' || exponent[0] == '-') &&
                AllDigits(exponent.substr(1)),
            "the exponent is a sign and two digits");
  FuzzCheck(!mantissa.empty() && mantissa[0] >= '1' && mantissa[0] <= '9',
            "the mantissa starts with a nonzero digit");
  std::string_view fraction;
  if (mantissa.size() > 1) {
    FuzzCheck(mantissa[1] == '.' && mantissa.size() > 2, "the other digits follow a point");
    fraction = mantissa.substr(2);
    FuzzCheck(AllDigits(fraction) && fraction.back() != '0', "no trailing zero in the mantissa");
  }
  const int power = (exponent[1] - '0') * 10 + (exponent[2] - '0');
  const Digits digits =
      SignificantDigits(mantissa.substr(0, 1), fraction, exponent[0] == '-' ? -power : power);
  FuzzCheck(std::abs(digits.last_place) > 7 ||
                digits.last_place + static_cast<int>(digits.significant.size()) > 7,
            "exponent form only where fixed form does not serve");
  return digits;
}

// The text stands for the value rounded to seven significant digits: it is
// at most half a unit of its seventh digit away from the exact value.
void CheckNearness(float value, const std::string& text, const Digits& digits) {
  const long double exact = value;
  const long double shown = std::strtold(text.c_str(), nullptr);
  const int leading = digits.leading_place();
  const long double half_unit = 0.5L * std::pow(10.0L, static_cast<long double>(leading - 6));
  // The digits are first rounded to sixteen, which may move the value by
  // half a unit of the sixteenth digit before the seventh is rounded; the
  // last term covers long double's own rounding of the text, the difference
  // and the power of ten.
  const long double allowance = 0.5L * std::pow(10.0L, static_cast<long double>(leading - 15)) +
                                std::fabs(exact) * std::ldexp(1.0L, -60);
  FuzzCheck(std::fabs(shown - exact) <= half_unit + allowance,
            "the text is within half a unit of its seventh digit of the value");

  const NumberAnswer answer = ReadNumberAnswer(text);
  FuzzCheck(answer.reading == NumberReading::kNumber, "a number text reads back as a number");
  FuzzCheck(answer.value == std::strtof(text.c_str(), nullptr),
            "it reads back as the float nearest to the text");
}

void CheckNumberText(float value) {
  const std::string text = format::NumberText(value);
  FuzzCheck(text.size() >= 2, "a sign position and at least one digit");
  FuzzCheck(text[0] == (value < 0.0f ? '-' : ' '),
            "the sign position is - for negative values, else a blank");
  FuzzCheck(text.find(' ', 1) == std::string::npos, "no blank after the sign position");
  if (value == 0.0f) {
    FuzzCheck(text == " 0", "zero, also negative zero, is a blank and 0");
    return;
  }
  const std::string_view digit_text = std::string_view(text).substr(1);
  const Digits digits = digit_text.find('E') != std::string_view::npos
                            ? ReadExponentForm(digit_text)
                            : ReadFixedForm(digit_text);
  FuzzCheck(digits.significant.size() <= 7, "at most seven significant digits");
  CheckNearness(value, text, digits);
}

}  // namespace
}  // namespace morvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Short inputs are padded with zero bytes; longer ones use the first four.
  std::uint32_t bits = 0;
  std::memcpy(&bits, data, std::min(size, sizeof bits));
  const float value = std::bit_cast<float>(bits);
  if (!std::isfinite(value)) return 0;
  morvane::CheckNumberText(value);
  return 0;
}
