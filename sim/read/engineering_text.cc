#include "sim/read/engineering_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace morvane::sim {
namespace {

struct Prefix {
  int power;  // of 1000
  const char* text;
};
// "u" would be read as a unit by nobody; the micro sign is what a parts list shows.
constexpr Prefix kPrefixes[] = {{-4, "p"}, {-3, "n"}, {-2, "\xC2\xB5"}, {-1, "m"},
                                {0, ""},   {1, "k"},  {2, "M"},         {3, "G"}};

// Four significant digits of x (1 <= x < 1000 after scaling), without
// trailing zeros or a trailing point.
std::string Digits(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", x);
  std::string text = buffer;
  if (text.find('e') != std::string::npos) {  // %.4g of a large x
    std::snprintf(buffer, sizeof buffer, "%.0f", x);
    text = buffer;
  }
  return text;
}

}  // namespace

std::string EngineeringText(double value, const std::string& unit) {
  if (!std::isfinite(value)) return "n/a";
  if (value == 0) return "0 " + unit;
  const double size = std::fabs(value);
  // The power of 1000 at or below the value, counted once it is rounded to
  // four digits, so 999.96 is "1 k" and not "1000".
  int power = static_cast<int>(std::floor(std::log10(size) / 3));
  double scaled = size / std::pow(1000.0, power);
  if (std::stod(Digits(scaled)) >= 1000) ++power, scaled /= 1000;
  if (power < kPrefixes[0].power) power = kPrefixes[0].power;
  if (power > kPrefixes[7].power) power = kPrefixes[7].power;
  scaled = size / std::pow(1000.0, power);
  const Prefix& prefix = kPrefixes[power - kPrefixes[0].power];
  std::string text = value < 0 ? "-" : "";
  text += Digits(scaled);
  text += ' ';
  text += prefix.text;
  text += unit;
  return text;
}

std::string DurationText(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) < 1) return EngineeringText(seconds, "s");
  char buffer[32];
  if (std::fabs(seconds) < 1000)
    return Digits(seconds) + " s";
  std::snprintf(buffer, sizeof buffer, "%.0f s", seconds);
  return buffer;
}

}  // namespace morvane::sim
