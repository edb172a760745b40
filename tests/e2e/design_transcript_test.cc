// Whole designs run through the real program in pipe mode, compared byte for
// byte with what the screen must show.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/session.h"

namespace morvane::testing {
namespace {

struct TranscriptCase {
  const char* what;
  std::string answers;
  // The part of the output compared: the lines from the one that starts with
  // `from` up to the one that starts with `to`; the whole output when `from`
  // is empty.
  std::string from, to;
  std::string screen;
  // Labels and the column each must stand at on the first line that starts
  // with `column_line`.
  std::string column_line;
  std::vector<std::pair<std::string, std::size_t>> columns;
};

TEST(DesignTranscript, DesignsShowEveryStageAsTheyMust) {
  const std::vector<TranscriptCase> cases = {
      {"one-stage unity-gain low-pass with nearest capacitors",
       "L\n1\n1\n1000\nN\nQ\n",
       "",
       "",
       kBanner +
           "Filter type L)owpass, H)ighpass: L\n"
           "Number of stages (1-4): 1\n"
           "Gain (\u2265 1): 1\n"
           "Fc (Hz): 1000\n"
           "S)pecify capacitors or use N)earest standard value? N\n"
           "C2= 10 \n"
           "Stage 1 \n"
           "C1: 4.7       C2: 10 \n"
           "R1: 18143.29  R2: 29704.78  R3: Open       R4: 0 \n" +
           kMenu + "Q\n",
       "",
       {}},
      // 5 and a value a hair above the limit are refused; y tries another C1
      // for the same stage without a new "Stage" line.
      {"specified capacitors with a retry of C1",
       "L\n1\n1\n1000\nS\n0\n10\n5\n4.991423\n4.7\ny\n4.99\nn\nQ\n",
       "S)pecify",
       "N)ew",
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
       "Try a different C1 for stage 1 ? n\n",
       "",
       {}},
      {"three-stage unity-gain low-pass uses the table in its order",
       "L\n3\n1\n1000\nN\nQ\n",
       "C2=",
       "N)ew",
       "C2= 10 \n"
       "Stage 1 \n"
       "C1: .56       C2: 10 \n"
       "R1: 43817.05  R2: 103230.8  R3: Open       R4: 0 \n"
       "Stage 2 \n"
       "C1: 8.2       C2: 10 \n"
       "R1: 12238.47  R2: 25240.58  R3: Open       R4: 0 \n"
       "Stage 3 \n"
       "C1: 4.7       C2: 10 \n"
       "R1: 18090.54  R2: 29791.39  R3: Open       R4: 0 \n",
       "",
       {}},
      // The low-pass " R4:" has its blank at column 42.
      {"two-stage gain-four low-pass has equal feedback resistors",
       "L\n2\n4\n1000\nN\nQ\n",
       "C2=",
       "N)ew",
       "C2= 10 \n"
       "Stage 1 \n"
       "C1: 10        C2: 10 \n"
       "R1: 20807.29  R2: 12173.76  R3: 65962.09   R4: 65962.09 \n"
       "Stage 2 \n"
       "C1: 18        C2: 10 \n"
       "R1: 13798.81  R2: 10198.26  R3: 47994.14   R4: 47994.14 \n",
       "R1:",
       {{"R2:", 14}, {"R3:", 28}, {" R4:", 42}}},
      // High-pass stages stand on one line, the labels at the zone starts.
      {"one-stage unity-gain high-pass",
       "H\n1\n1\n1000\nN\nQ\n",
       "C=",
       "N)ew",
       "C= 10 \n"
       "Stage 1 \n"
       "C: 10         R1: 22527.24  R2: 11244.3   R3: Open      R4: 0 \n",
       "C:",
       {{"R1:", 14}, {"R2:", 28}, {"R3:", 42}, {"R4:", 56}}},
      {"two-stage gain-four high-pass with C specified, answers in lower case",
       "h\n2\n4\n1000\ns\n10\nQ\n",
       "C should",
       "N)ew",
       "C should be near 10 nF\n"
       "C (nF): 10\n"
       "Stage 1 \n"
       "C: 10         R1: 17229.55  R2: 14701.66  R3: 34459.1   R4: 34459.1 \n"
       "Stage 2 \n"
       "C: 10         R1: 12183.93  R2: 20789.92  R3: 24367.86  R4: 24367.86 \n",
       "",
       {}},
      // 10000 / 50 = 200 nF suggested; the nearest E12 value is 220.
      {"three-stage high-pass at 50 Hz",
       "H\n3\n10\n50\nN\nQ\n",
       "C=",
       "Stage 2",
       "C= 220 \n"
       "Stage 1 \n"
       "C: 220        R1: 16075.71  R2: 13022.21  R3: 30000.89  R4: 34634.07 \n",
       "",
       {}},
  };
  for (const TranscriptCase& c : cases) {
    const PipeRun run = RunMorvane(c.answers);
    EXPECT_EQ(run.exit_status, 0) << c.what;
    const std::string shown = c.from.empty() ? run.out : Between(run.out, c.from, c.to);
    EXPECT_EQ(shown, c.screen) << c.what;
    if (c.column_line.empty()) continue;
    const std::string line = Between(run.out, c.column_line, "");  // up to its line end
    for (const auto& [label, column] : c.columns) {
      EXPECT_EQ(line.find(label), column) << c.what << ": " << label;
    }
  }
}

}  // namespace
}  // namespace morvane::testing
