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

// Times with a prefix below a second, in plain seconds from one on.
TEST(EngineeringText, WritesTimesAsAStepResponseShowsThem) {
  const std::pair<double, const char*> cases[] = {
      {386.93e-6, "386.9 \xC2\xB5s"}, {1.6589e-3, "1.659 ms"}, {0.99996, "1 s"},
      {2.5, "2.5 s"},                 {1050.4, "1050 s"},     {16384, "16384 s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

}  // namespace
}  // namespace morvane::sim
