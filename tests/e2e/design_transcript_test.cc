// Whole designs run through the real program in pipe mode, compared byte for
// byte with what the screen must show.
#include <gtest/gtest.h>

#include "tests/e2e/session.h"

namespace morvane::testing {
namespace {

TEST(DesignTranscript, OneStageUnityGainLowPassWithNearestCapacitors) {
  const PipeRun run = RunMorvane("L\n1\n1\n1000\nN\nQ\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, kBanner +
                         "Filter type L)owpass, H)ighpass: L\n"
                         "Number of stages (1-4): 1\n"
                         "Gain (\u2265 1): 1\n"
                         "Fc (Hz): 1000\n"
                         "S)pecify capacitors or use N)earest standard value? N\n"
                         "C2= 10 \n"
                         "Stage 1 \n"
                         "C1: 4.7       C2: 10 \n"
                         "R1: 18143.29  R2: 29704.78  R3: Open       R4: 0 \n" +
                         kMenu + "Q\n");
}

TEST(DesignTranscript, SpecifiedCapacitorsWithARetryOfC1) {
  // 5 and a value a hair above the limit are refused; y tries another C1 for
  // the same stage without a new "Stage" line.
  const PipeRun run = RunMorvane("L\n1\n1\n1000\nS\n0\n10\n5\n4.991423\n4.7\ny\n4.99\nn\nQ\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Between(run.out, "S)pecify", "N)ew"),
            "S)pecify capacitors or use N)earest standard value? S\n"
            "C2 should be near 10 nF\n"
            "C2 (nF): 0\n"
            "C2 should be near 10 nF\n"
            "C2 (nF): 10\n"
            "Stage 1 \n"
            "C1 should be < 4.991422 nF\n"
            "C1 (nF): 5\n"
            "C1 should be < 4.991422 nF\n"
            "C1 (nF): 4.991423\n"
            "C1 should be < 4.991422 nF\n"
            "C1 (nF): 4.7\n"
            "C1: 4.7       C2: 10 \n"
            "R1: 18143.29  R2: 29704.78  R3: Open       R4: 0 \n"
            "Try a different C1 for stage 1 ? y\n"
            "C1 should be < 4.991422 nF\n"
            "C1 (nF): 4.99\n"
            "C1: 4.99      C2: 10 \n"
            "R1: 22153.27  R2: 22914.05  R3: Open       R4: 0 \n"
            "Try a different C1 for stage 1 ? n\n");
}

TEST(DesignTranscript, ThreeStageUnityGainLowPassUsesTheTableInItsOrder) {
  const PipeRun run = RunMorvane("L\n3\n1\n1000\nN\nQ\n");
  EXPECT_EQ(Between(run.out, "C2=", "N)ew"),
            "C2= 10 \n"
            "Stage 1 \n"
            "C1: .56       C2: 10 \n"
            "R1: 43817.05  R2: 103230.8  R3: Open       R4: 0 \n"
            "Stage 2 \n"
            "C1: 8.2       C2: 10 \n"
            "R1: 12238.47  R2: 25240.58  R3: Open       R4: 0 \n"
            "Stage 3 \n"
            "C1: 4.7       C2: 10 \n"
            "R1: 18090.54  R2: 29791.39  R3: Open       R4: 0 \n");
}

TEST(DesignTranscript, TwoStageGainFourLowPassHasEqualFeedbackResistors) {
  const PipeRun run = RunMorvane("L\n2\n4\n1000\nN\nQ\n");
  EXPECT_EQ(Between(run.out, "C2=", "N)ew"),
            "C2= 10 \n"
            "Stage 1 \n"
            "C1: 10        C2: 10 \n"
            "R1: 20807.29  R2: 12173.76  R3: 65962.09   R4: 65962.09 \n"
            "Stage 2 \n"
            "C1: 18        C2: 10 \n"
            "R1: 13798.81  R2: 10198.26  R3: 47994.14   R4: 47994.14 \n");
}

TEST(DesignTranscript, HighPassStagesStandOnOneLineWithLabelsAtZoneStarts) {
  const PipeRun one = RunMorvane("H\n1\n1\n1000\nN\nQ\n");
  EXPECT_EQ(Between(one.out, "C=", "N)ew"),
            "C= 10 \n"
            "Stage 1 \n"
            "C: 10         R1: 22527.24  R2: 11244.3   R3: Open      R4: 0 \n");
  const PipeRun two = RunMorvane("h\n2\n4\n1000\ns\n10\nQ\n");
  EXPECT_EQ(Between(two.out, "C should", "N)ew"),
            "C should be near 10 nF\n"
            "C (nF): 10\n"
            "Stage 1 \n"
            "C: 10         R1: 17229.55  R2: 14701.66  R3: 34459.1   R4: 34459.1 \n"
            "Stage 2 \n"
            "C: 10         R1: 12183.93  R2: 20789.92  R3: 24367.86  R4: 24367.86 \n");
}

TEST(DesignTranscript, StageLabelsStandAtTheZoneStarts) {
  // The low-pass " R4:" has its blank at column 42; the high-pass labels stand
  // at 0, 14, 28, 42 and 56.
  const std::string low = Between(RunMorvane("L\n2\n4\n1000\nN\nQ\n").out, "R1:", "Stage");
  EXPECT_EQ(low.find("R2:"), 14u);
  EXPECT_EQ(low.find("R3:"), 28u);
  EXPECT_EQ(low.find(" R4:"), 42u);
  const std::string high = Between(RunMorvane("H\n1\n1\n1000\nN\nQ\n").out, "C:", "N)ew");
  EXPECT_EQ(high.find("R1:"), 14u);
  EXPECT_EQ(high.find("R2:"), 28u);
  EXPECT_EQ(high.find("R3:"), 42u);
  EXPECT_EQ(high.find("R4:"), 56u);
}

TEST(DesignTranscript, ThreeStageHighPassAtFiftyHertz) {
  // 10000 / 50 = 200 nF suggested; the nearest E12 value is 220.
  const PipeRun run = RunMorvane("H\n3\n10\n50\nN\nQ\n");
  EXPECT_NE(run.out.find("C= 220 \nStage 1 \nC: 220 "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace morvane::testing
