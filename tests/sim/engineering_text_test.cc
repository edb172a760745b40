#include "sim/read/engineering_text.h"

#include <gtest/gtest.h>

namespace morvane::sim {
namespace {

// Values as a parts list shows them: standard values exactly, others to four
// digits, the prefix moving up where rounding reaches 1000.
TEST(EngineeringText, WritesValuesAsAPartsListShowsThem) {
  struct Case {
    double value;
    const char* unit;
    const char* text;
  };
  const Case cases[] = {
      {806000, "\xCE\xA9", "806 k\xCE\xA9"},
      {4.7e-9, "F", "4.7 nF"},
      {680e-12, "F", "680 pF"},
      {1e6, "\xCE\xA9", "1 M\xCE\xA9"},
      {22355.96, "\xCE\xA9", "22.36 k\xCE\xA9"},
      {999.96, "\xCE\xA9", "1 k\xCE\xA9"},
      {2.2e-7, "F", "220 nF"},
      {1e-6, "F",
       "1 \xC2\xB5"
       "F"},
      {0.1e-12, "F", "0.1 pF"},
      {4.99e12, "Hz", "4990 GHz"},
      {0, "V", "0 V"},
      {-3.3, "V", "-3.3 V"},
  };
  for (const Case& c : cases) EXPECT_EQ(EngineeringText(c.value, c.unit), c.text) << c.value;
}

}  // namespace
}  // namespace morvane::sim
