#include "format/decade.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

namespace morvane::format {
namespace {

__extension__ typedef unsigned __int128 UInt128;

constexpr std::array<UInt128, 45> PowersOfFive() {
  std::array<UInt128, 45> powers{};
  UInt128 p = 1;
  for (UInt128& slot : powers) {
    slot = p;
    p *= 5;
  }
  return powers;
}
constexpr std::array<UInt128, 45> kPowersOfFive = PowersOfFive();  // 5^0 to 5^44

// x as the exact product significand x 2^exponent, significand < 2^24.
struct BinaryValue {
  std::uint32_t significand;
  int exponent;
};

BinaryValue Decompose(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const int biased = static_cast<int>((bits >> 23) & 0xFFu);
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  if (biased == 0) return {fraction, -149};  // subnormal
  return {fraction | 0x800000u, biased - 150};
}

// Whether m x 2^e >= 10^k, for k in -44 to 38, decided on integers: with
// 10^k = 5^k x 2^k the powers of two move to one side and both sides are whole
// numbers below 2^127 (5^38 < 2^89, m x 5^44 < 2^127), so nothing is rounded.
// Where a side would grow past that, its size alone decides.
bool IsAtLeastPowerOfTen(BinaryValue v, int k) {
  const UInt128 m = v.significand;
  if (k >= 0) {
    const int shift = v.exponent - k;  // m x 2^shift against 5^k
    if (shift >= 0) return shift >= 90 || (m << shift) >= kPowersOfFive[k];
    return -shift < 24 && m >= (kPowersOfFive[k] << -shift);  // else 2^-shift > m
  }
  const int shift = v.exponent - k;  // m x 5^-k x 2^shift against 1
  if (shift >= 0) return true;
  const UInt128 scaled = m * kPowersOfFive[-k];
  return -shift < 127 && scaled >= (UInt128{1} << -shift);
}

}  // namespace

int DecadeOf(float x) {
  if (!(x > 0.0f && std::isfinite(x)))
    throw std::domain_error("a value that is not positive and finite has no decade");
  const BinaryValue v = Decompose(x);
  // Every positive float is at least 10^-45 and below 10^39; narrow down the
  // largest power of ten it reaches.
  int reached = kLowestDecade;
  int beyond = kHighestDecade + 1;
  while (beyond - reached > 1) {
    const int middle = reached + (beyond - reached) / 2;
    if (IsAtLeastPowerOfTen(v, middle)) {
      reached = middle;
    } else {
      beyond = middle;
    }
  }
  return reached;
}

float DecadeFactor(int k) {
  if (k < kLowestDecade || k > kHighestDecade)
    throw std::out_of_range("10^" + std::to_string(k) +
                            " lies outside the decades of a float (10^-45 to 10^38)");
  // Read from its decimal text, correctly rounded: multiplying or dividing by
  // ten in single precision would drift away from the nearest value.
  const std::string text = "1e" + std::to_string(k);
  float factor = 0.0f;
  std::from_chars(text.data(), text.data() + text.size(), factor);
  return factor;
}

}  // namespace morvane::format
