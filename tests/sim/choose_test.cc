// The pieces --optimize is built from besides the Sallen-Key stage
// (sallen_key_test.cc): the standard values as a circuit file holds them,
// the rewrite and its reading back, the progress of a run.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>

#include "sim/choose/circuit_rewrite.h"
#include "sim/choose/read_back.h"
#include "sim/choose/series_values.h"
#include "sim/choose/step_progress.h"
#include "sim/read/part_value.h"

namespace morvane::sim {
namespace {

// A series value is its digits times a power of ten, written as a person
// reads it and as the reader reads it back to the same double.
TEST(StandardValues, AreTheirDigitsTimesTheDecadeWrittenPlainly) {
  const struct {
    int digits, exponent;
    bool capacitor;
    const char* text;
  } texts[] = {
      {806, 3, false, "806000"}, {806, 2, false, "80600"},  {100, 1, false, "1000"},
      {91, 2, false, "9100"},    {102, -2, false, "1.02"},  {806, -3, false, "0.806"},
      {22, -9, true, "22nF"},    {47, -10, true, "4.7nF"},  {22, -8, true, "220nF"},
      {68, -11, true, "680pF"},  {82, -12, true, "82pF"},   {10, -10, true, "1nF"},
      {10, -11, true, "100pF"},  {10, -7, true, "1000nF"},  {12, -15, true, "0.012pF"},
  };
  for (const auto& t : texts)
    EXPECT_EQ(SeriesValueText(t.digits, t.exponent, t.capacitor), t.text) << t.text;

  for (SeriesName name : {SeriesName::E12, SeriesName::E24, SeriesName::E96})
    for (bool capacitor : {false, true}) {
      StandardValues series(name, capacitor);
      for (const StandardValue& member : series.Between(0, 1e12)) {
        SCOPED_TRACE(member.text);
        EXPECT_EQ(member.text.find_first_of("eE"), std::string::npos);
        EXPECT_NE(member.text.front(), '.');
        // The value is what the reader makes of the text, to the bit.
        std::optional<double> read =
            ParsePartValue(member.text, capacitor ? Unit::kFarad : Unit::kOhm);
        ASSERT_TRUE(read);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(member.value));
      }
    }
  StandardValues e96(SeriesName::E96, false), e24(SeriesName::E24, false),
      e12(SeriesName::E12, true);
  EXPECT_EQ(e96.Between(1e3, 1e5).size(), 2u * 96u + 1u);
  EXPECT_EQ(e24.Between(1e3, 1e5).front().text, "1000");
  EXPECT_EQ(e24.Between(1e3, 1e5).back().text, "100000");
  std::vector<std::string> capacitors;
  for (const StandardValue& c : e12.Between(100e-12, 1e-6)) capacitors.push_back(c.text);
  ASSERT_EQ(capacitors.size(), 4u * 12u + 1u);
  EXPECT_EQ(capacitors.front(), "100pF");
  EXPECT_EQ(capacitors[8], "470pF");
  EXPECT_EQ(capacitors[20], "4.7nF");
  EXPECT_EQ(capacitors.back(), "1000nF");
  // 4.7nF is 4.7 x 1e-9 as the reader multiplies it, 806000 ohms exactly.
  EXPECT_EQ(e12.Between(4e-9, 5e-9).front().value, 4.7 * 1e-9);
  EXPECT_EQ(e96.Between(8e5, 8.1e5).front().value, 806000.0);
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
  // Keys are 1-based line numbers of the input, unaffected by the inserted note. Spacing, tags and
  // CRLF ends must survive.
  std::string out = RewriteCircuit(text, {{5, "20000"}, {6, "4.7nF"}, {7, "1200"}}, "* note");
  EXPECT_EQ(out,
            "* header\r\n*\r\n* note\r\n* Circuit with exact resistor values\r\nBLK\r\n   RES 4  "
            "12 R=20000 #UD 5%#\r\n"
            "   CAP 13  0 C=4.7nF #UD 5%#\r\n   RES 5 0 R = 1200\nX : 2POR 4 12 \r\nEND\r\n");
}

// A blank may stand between a value and its suffix or unit: the whole value
// goes, with its unit word, and what follows it stays.
TEST(CircuitRewrite, ReplacesAValueWithItsSuffixAfterABlank) {
  const struct {
    std::string line, value, rewritten;
  } cases[] = {
      {"   RES 4  12 R=22 k #UD 5%#", "8200", "   RES 4  12 R=8200 #UD 5%#"},
      {"   CAP 13  0 C=22 nF #UD 5%#", "680pF", "   CAP 13  0 C=680pF #UD 5%#"},
      {"   CAP 13  0 C = 22\t nF\t", "4.7nF", "   CAP 13  0 C = 4.7nF\t"},
      {"   RES 4 12 R=4k7 ; a remark", "4700", "   RES 4 12 R=4700 ; a remark"},
      {"   RES 4 12 R=1 MEG Ohm", "1000000", "   RES 4 12 R=1000000"},
  };
  for (const auto& c : cases) {
    const std::string text = "BLK\r\n" + c.line + "\r\nX : 2POR 4 12\r\nEND\r\n";
    EXPECT_EQ(RewriteCircuit(text, {{2, c.value}}, "* note"),
              "* note\r\nBLK\r\n" + c.rewritten + "\r\nX : 2POR 4 12\r\nEND\r\n");
  }
  EXPECT_THROW(RewriteCircuit("BLK\r\n   RES 4 12 R= #UD 5%#\r\n", {{2, "1000"}}, "*"),
               std::logic_error);
}

// What the rewrite used to write for "R=22 k" (R=8200 k) and "C=22 nF"
// (C=.68nF nF): the written text read back is an internal error naming the
// written file and its own line, never a result.
TEST(ReadBack, AWrittenValueThatDoesNotReadAsChosenIsAnInternalError) {
  const std::string text =
      "* note\r\nBLK\r\n   RES 4 12 R=8200 k #UD 5%#\r\n   CAP 12 0 C=10nF #UD 5%#\r\n"
      "X : 2POR 4 12\r\nEND\r\n";
  try {
    ReadBack(text, "OUT.CKT", {{8200, 10 * 1e-9}});
    ADD_FAILURE() << "read back as chosen";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "internal error: OUT.CKT:3: the value reads back as 8200000, not the 8200 chosen");
  }
  EXPECT_EQ(ReadBack(text, "OUT.CKT", {{8200e3, 10 * 1e-9}}).blocks.size(), 1u);
  const std::string unreadable =
      "* note\r\nBLK\r\n   RES 4 12 R=8200 #UD 5%#\r\n   CAP 12 0 C=.68nF nF #UD 5%#\r\n"
      "X : 2POR 4 12\r\nEND\r\n";
  try {
    ReadBack(unreadable, "OUT.CKT", {{8200, 0.68e-9}});
    ADD_FAILURE() << "an unreadable text read back";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind(
                  "internal error: the text written for OUT.CKT does not read back: OUT.CKT:4: ", 0),
              0u)
        << error.what();
  }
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
