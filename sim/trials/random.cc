#include "sim/trials/random.h"

namespace morvane::sim {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// x^256 + this is the characteristic polynomial of the state update of Next,
// bit i the coefficient of x^i (found by Berlekamp-Massey on one state bit).
constexpr std::uint64_t kCharacteristic[4] = {0x9d116f2bb0f0f001ULL, 0x0280002bcefd1a5eULL, 0x04b4edcf26259f85ULL,
                                              0x0003c03c3f3ecb19ULL};

Leap TimesX(Leap a) {
  const bool overflow = a.coefficients[3] >> 63;
  for (int w = 3; w > 0; --w) a.coefficients[w] = a.coefficients[w] << 1 | a.coefficients[w - 1] >> 63;
  a.coefficients[0] <<= 1;
  if (overflow)
    for (int w = 0; w < 4; ++w) a.coefficients[w] ^= kCharacteristic[w];
  return a;
}

Leap Product(const Leap& a, const Leap& b) {
  Leap product{};
  for (int bit = 255; bit >= 0; --bit) {
    product = TimesX(product);
    if (b.coefficients[bit / 64] >> (bit % 64) & 1)
      for (int w = 0; w < 4; ++w) product.coefficients[w] ^= a.coefficients[w];
  }
  return product;
}

}  // namespace

Leap LeapOver(std::uint64_t count) {
  Leap leap{{1, 0, 0, 0}};
  int top = 63;
  while (top >= 0 && !(count >> top & 1)) --top;
  for (int bit = top; bit >= 0; --bit) {
    leap = Product(leap, leap);
    if (count >> bit & 1) leap = TimesX(leap);
  }
  return leap;
}

void Random::Jump(const Leap& leap) {
  // The update is linear over bits, so p(update) applied to the state is a
  // sum of the states met along the way.
  std::uint64_t sum[4] = {};
  for (int bit = 0; bit < 256; ++bit) {
    if (leap.coefficients[bit / 64] >> (bit % 64) & 1)
      for (int w = 0; w < 4; ++w) sum[w] ^= state_[w];
    Next();
  }
  for (int w = 0; w < 4; ++w) state_[w] = sum[w];
}

Random::Random(std::uint64_t seed) {
  for (std::uint64_t& word : state_) word = SplitMix(seed);
}

}  // namespace morvane::sim
