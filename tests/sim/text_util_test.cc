// A value as a circuit file gives it, in the JSON report and the netlist:
// never the binary tail of the reader's one multiplication.
#include "sim/read/text_util.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace morvane::sim {
namespace {

TEST(WrittenText, GivesAValueAsTheFileWritesIt) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {22 * 1e-9, "2.2e-08"},   // 22nF, 2.2000000000000002e-08 to the last bit
      {.33 * 1e-9, "3.3e-10"},  // .33nF
      {4.7 * 1e-9, "4.7e-09"},  // 4.7nF
      {100 * 1e-9, "1e-07"},    // 100nF
      {59815.89, "59815.89"},   // the designer's seven digits stay
      {806000, "806000"},
      {0.1 + 0.2, "0.3"},
      {1.2345678901234567, "1.23456789012346"},  // 15 significant digits at most
      {0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(WrittenText(c.value), c.text) << ExactText(c.value);
  // The value is the double nearest those digits, to the bit.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(WrittenValue(22 * 1e-9)),
            std::bit_cast<std::uint64_t>(2.2e-08));
  EXPECT_NE(22 * 1e-9, 2.2e-08);
}

}  // namespace
}  // namespace morvane::sim
