// The four questions of a design and the main menu, through the real program.
#include <gtest/gtest.h>

#include "tests/e2e/session.h"

namespace morvane::testing {
namespace {

const std::string kOneStageDesign = "L\n1\n1\n1000\nN\n";

TEST(FilterQuestions, AsksEachQuestionAgainUntilItsAnswerPasses) {
  // Kind: x, blanks, empty; stages: 0.9, 5, empty, abc; then 2.9 gives 2.
  const PipeRun run = RunMorvane("x\n  \n\n low\n0.9\n5\n\nabc\n2.9\n1\n1000\nN\nQ\n");
  EXPECT_EQ(Between(run.out, "Filter type", "Gain"),
            "Filter type L)owpass, H)ighpass: x\n"
            "Filter type L)owpass, H)ighpass:   \n"
            "Filter type L)owpass, H)ighpass: \n"
            "Filter type L)owpass, H)ighpass:  low\n"
            "Number of stages (1-4): 0.9\n"
            "Number of stages (1-4): 5\n"
            "Number of stages (1-4): \n"
            "Number of stages (1-4): abc\n"
            "\n"
            "Redo from start\n"
            "Number of stages (1-4): 2.9\n");
  EXPECT_NE(run.out.find("Stage 2 \n"), std::string::npos);
  EXPECT_EQ(run.out.find("Stage 3 \n"), std::string::npos);
}

TEST(FilterQuestions, GainQuestionRepeatsWholeOrOnlyItsPrompt) {
  // 0.5 fails the test: the whole question again. abc cannot be read: only
  // " 1): " again, after "Redo from start".
  const PipeRun run = RunMorvane("L\n1\n0.5\nabc\n1E39\n1\n1000\nN\nQ\n");
  EXPECT_EQ(Between(run.out, "Gain", "Fc"),
            "Gain (\u2265 1): 0.5\n"
            "Gain (\u2265 1): abc\n"
            "\n"
            "Redo from start\n"
            " 1): 1E39\n"
            "\n"
            "Overflow\n"
            "Redo from start\n"
            " 1): 1\n");
}

TEST(FilterQuestions, CutOffTheStagesCannotUseIsAskedAgain) {
  // 0, a negative Fc, an empty line (0) and one so large that w overflows.
  const PipeRun run = RunMorvane("L\n1\n1\n0\n-50\n\n1E38\n1000\nN\nQ\n");
  EXPECT_EQ(Between(run.out, "Fc", "S)pecify"),
            "Fc (Hz): 0\n"
            "Fc (Hz): -50\n"
            "Fc (Hz): \n"
            "Fc (Hz): 1E38\n"
            "Fc (Hz): 1000\n");
  EXPECT_EQ(run.exit_status, 0);
}

TEST(MainMenu, OnlyTheFirstLetterCounts) {
  struct Case {
    const char* answer;
    const char* shows;  // what the command writes first, or "" for nothing
  };
  const Case cases[] = {
      {"v", "FILTER CIRCUIT\n"},
      {" View all", "FILTER CIRCUIT\n"},
      {"5%", "FILTER CIRCUIT\n"},
      {"10", "FILTER CIRCUIT\n"},
      {"c", "Name of new circuit file ["},
      {"", ""},
      {"   ", ""},
      {"x", ""},
      {"2", ""},
  };
  for (const Case& c : cases) {
    const PipeRun run = RunMorvane(kOneStageDesign + c.answer + "\nQ\n");
    const std::string after = kMenu + c.answer + "\n";
    const size_t at = run.out.find(after);
    ASSERT_NE(at, std::string::npos) << c.answer;
    const std::string next = run.out.substr(at + after.size());
    if (*c.shows)
      EXPECT_EQ(next.rfind(c.shows, 0), 0u) << c.answer << ": " << next;
    else
      EXPECT_EQ(next, kMenu + "Q\n") << c.answer;
  }
}

TEST(MainMenu, QuitEndsAtOnceAndACommaIsRedoFromStart) {
  const PipeRun run = RunMorvane(kOneStageDesign + "q,x\nquit\n");
  EXPECT_EQ(run.exit_status, 0);
  const std::string tail = kMenu + "q,x\n\nRedo from start\n" + kMenu + "quit\n";
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

TEST(MainMenu, NewFilterClearsTheScreenAndAsksEverythingAfresh) {
  const PipeRun run = RunMorvane(kOneStageDesign + "new\nH\n1\n1\n1000\nN\nQ\n");
  const size_t second = run.out.find(kBanner, 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(run.out.substr(second, kBanner.size() + 35),
            kBanner + "Filter type L)owpass, H)ighpass: H\n");
  EXPECT_EQ(run.exit_status, 0);
}

TEST(MainMenu, ListingsAreBuiltFromTheDesignEachTime) {
  const PipeRun run = RunMorvane(kOneStageDesign + "5\n5\nV\nQ\n");
  const std::string five =
      "--- Stage 1 \nC1: 4.7       C2: 10        R1: 18000     R2: 30000     R3: Open\nR4: 0 \n";
  const std::string exact =
      "--- Stage 1 \nC1: 4.7       C2: 10        R1: 18143.29  R2: 29704.78  R3: Open\nR4: 0 \n";
  const std::string expected = kMenu + "5\nFILTER CIRCUIT\nC in nF, R in ohms\n" + five + kMenu +
                               "5\nFILTER CIRCUIT\nC in nF, R in ohms\n" + five + kMenu +
                               "V\nFILTER CIRCUIT\nC in nF, R in ohms\n" + exact + kMenu + "Q\n";
  EXPECT_EQ(run.out.substr(run.out.find(kMenu)), expected);
}

TEST(EndOfInput, EndsWithALineEndAndStatusOneAtAnyQuestion) {
  const std::string inputs[] = {"",
                                "L\n",
                                "L\n1\n1\n1000\n",
                                kOneStageDesign,
                                kOneStageDesign + "C\n",
                                "L\n1\n1\n1000\nS\n10\n4.7\n"};
  for (const std::string& input : inputs) {
    const PipeRun run = RunMorvane(input);
    EXPECT_EQ(run.exit_status, 1) << input;
    EXPECT_FALSE(run.timed_out);
    ASSERT_GE(run.out.size(), 2u);
    // The prompt, then the line end that closes the unanswered question.
    EXPECT_EQ(run.out.back(), '\n') << input;
    EXPECT_NE(run.out[run.out.size() - 2], '\n') << input;
    EXPECT_EQ(run.err, "morvane: end of input\n");
  }
}

TEST(CapacitorChoice, AC2ThatWouldLeaveNoUsableC1IsAskedAgain) {
  // With Fc = 1E-30, C2 = 0.086 nF has a finite C1 limit, but every C1 below
  // it makes R1 overflow: the C1 question could never be answered.
  const PipeRun run = RunMorvane("L\n1\n1\n1E-30\nS\n0.086\n1E20\n4E19\nn\nQ\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Between(run.out, "C2 should", "C1 should"),
            "C2 should be near 1E+34 nF\n"
            "C2 (nF): 0.086\n"
            "C2 should be near 1E+34 nF\n"
            "C2 (nF): 1E20\n"
            "Stage 1 \n");
}

TEST(FatalError, OverflowInTheStageDesignEndsWithTheReport) {
  // Fc = 1E-30 asks for a 1E+34 nF capacitor; the stage arithmetic overflows.
  const PipeRun run = RunMorvane("L\n1\n1\n1E-30\nN\nQ\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Between(run.out, "C2=", "<none>"),
            "C2= 1E+34 \nStage 1 \nC1: 4.7E+33   C2: 1E+34 \n"
            "Overflow in stage design\nHit any key to return to system\n");
}

}  // namespace
}  // namespace morvane::testing
