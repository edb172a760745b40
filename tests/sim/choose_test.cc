// The pieces --optimize is built from besides the Sallen-Key stage
// (sallen_key_test.cc): the standard values as the designer writes them,
// the rewrite.
#include <gtest/gtest.h>

#include "sim/choose/circuit_rewrite.h"
#include "sim/choose/series_values.h"
#include "sim/choose/step_progress.h"

namespace morvane::sim {
namespace {

TEST(StandardValues, AreWrittenAsTheDesignerWritesThem) {
  StandardValues e96(SeriesName::E96, false), e24(SeriesName::E24, false),
      e12(SeriesName::E12, true);
  EXPECT_EQ(e96.Between(1e3, 1e6).size(), 3u * 96u + 1u);
  EXPECT_EQ(e24.Between(1e3, 1e6).front().text, "1000");
  EXPECT_EQ(e24.Between(1e3, 1e6).back().text, "1000000");
  std::vector<std::string> capacitors;
  for (const StandardValue& c : e12.Between(100e-12, 1e-6)) capacitors.push_back(c.text);
  ASSERT_EQ(capacitors.size(), 4u * 12u + 1u);
  EXPECT_EQ(capacitors.front(), ".1");
  EXPECT_EQ(capacitors[8], ".47");
  EXPECT_EQ(capacitors[20], "4.7");
  EXPECT_EQ(capacitors.back(), "1000");
  // The value is what the reader takes from the text.
  EXPECT_EQ(e12.Between(4e-9, 5e-9).front().value, 4.7 * 1e-9);
  Neighbours around = e96.Around(10718.48, 2);
  ASSERT_EQ(around.count, 4);
  const char* expected[] = {"10500", "10700", "11000", "11300"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(around.member[i]->text, expected[i]);
  // A member itself counts as above.
  EXPECT_EQ(e24.Around(47000).member[1]->text, "47000");
}

TEST(CircuitRewrite, ChangesOnlyTheValueWordsAndAddsOneCommentLine) {
  const std::string text =
      "* header\r\n*\r\n* Circuit with exact resistor values\r\nBLK\r\n   RES 4  12 R=22000 #UD "
      "5%#\r\n"
      "   CAP 13  0 C=22nF #UD 5%#\r\n   RES 5 0 R = 1000\nX : 2POR 4 12 \r\nEND\r\n";
  std::string out = RewriteCircuit(text, {{5, "20000"}, {6, "4.7nF"}, {7, "1200"}}, "* note");
  EXPECT_EQ(out,
            "* header\r\n*\r\n* note\r\n* Circuit with exact resistor values\r\nBLK\r\n   RES 4  "
            "12 R=20000 #UD 5%#\r\n"
            "   CAP 13  0 C=4.7nF #UD 5%#\r\n   RES 5 0 R = 1200\nX : 2POR 4 12 \r\nEND\r\n");
}

// Nine tagged blocks, three steps each, 10^8 trials a step: 2.7e9 trials
// in all, past what an int holds.
TEST(StepProgress, CountsPastTwoToTheThirtyFirst) {
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  StepProgress steps(27, 100000000, [&](std::int64_t done, std::int64_t total) {
    seen.emplace_back(done, total);
  });
  EXPECT_EQ(steps.total(), 2700000000LL);
  for (int step = 0; step < 26; ++step) steps.Finish();
  steps.ForStep()(40000000, 100000000);
  steps.Within(300000000);  // a study reporting past its step counts as the step
  steps.Finish();
  steps.Finish();  // never past the total
  const std::vector<std::pair<std::int64_t, std::int64_t>> last = {
      {2600000000LL + 40000000LL, 2700000000LL},
      {2700000000LL, 2700000000LL},
      {2700000000LL, 2700000000LL},
      {2700000000LL, 2700000000LL}};
  ASSERT_EQ(seen.size(), 30u);
  EXPECT_EQ(std::vector(seen.end() - 4, seen.end()), last);
  EXPECT_EQ(seen[25], (std::pair<std::int64_t, std::int64_t>{2600000000LL, 2700000000LL}));
  // Without a callback the steps need none.
  StepProgress quiet(3, 0, nullptr);
  EXPECT_EQ(quiet.total(), 3);
  EXPECT_FALSE(quiet.ForStep());
  quiet.Finish();
}

}  // namespace
}  // namespace morvane::sim
