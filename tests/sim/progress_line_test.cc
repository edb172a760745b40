// A long run's progress: a line drawn over itself on a terminal once the run
// has gone on for a while, wiped before the report, and nothing on a pipe.
#include "sim/report/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "sim/program.h"
#include "sim/report/output_file.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/sim_run.h"
#include "tests/support/pty_session.h"

namespace morvane::sim {
namespace {

using std::chrono::milliseconds;

const std::string kWipe = "\r" + std::string(60, ' ') + "\r";

TEST(ProgressLine, IsDrawnInPlaceOnATerminalOnceItsDelayHasPassedAndWipedAtTheEnd) {
  struct Case {
    bool terminal;
    milliseconds delay;
    bool shown;
  };
  const std::string drawn =
      "\rChoosing parts: 0 of 3000 trials (0 %)   "
      "\rChoosing parts: 1500 of 3000 trials (50 %)   "
      "\rChoosing parts: 2000000000 of 2100000000 trials (95 %)   "
      "\rChoosing parts: 2600000000 of 2700000000 trials (96 %)   "
      "\rChoosing parts: 0 of 0 trials (100 %)   ";
  for (const Case& c : {Case{true, milliseconds(0), true},
                        Case{true, std::chrono::hours(1), false},  // a quick run shows none
                        Case{false, milliseconds(0), false}}) {
    SCOPED_TRACE(std::string(c.terminal ? "terminal" : "pipe") + ", delay " +
                 std::to_string(c.delay.count()) + " ms");
    std::ostringstream err;
    {
      ProgressLine progress(err, c.terminal, c.delay, "Choosing parts", "trials");
      progress(0, 3000);
      progress(1500, 3000);
      progress(2000000000, 2100000000);
      progress(2600000000LL, 2700000000LL);  // nine blocks, three steps, 10^8 trials each
      progress(0, 0);
      EXPECT_EQ(err.str(), c.shown ? drawn : "");
    }
    EXPECT_EQ(err.str(), c.shown ? drawn + kWipe : "");
  }
}

// morvane-sim as main runs it, with no delay before the progress shows, so
// that a short run shows it too.
int RunAtOnce(const Arguments& arguments) {
  std::ostringstream out;
  const int status = RunProgram(arguments, out, std::cerr, milliseconds(0));
  return WriteStandardOutput(out.view(), status, std::cerr);
}

// The report's Monte Carlo trials, with a mask's too, and --optimize's
// choice each show their progress on a real terminal and wipe it before the report; through pipes
// they show nothing.
TEST(ProgressLine, ShowsOnATerminalOnlyAndIsWipedBeforeTheReport) {
  TemporaryDirectory dir;
  Write(dir / "in.ckt", testing::DesignedCircuitFile({'L', 4, 100, 1000}));
  struct Case {
    std::string what;
    Arguments arguments;
    std::string report;  // how the report starts
  };
  for (const Case& c : {
           Case{"Monte Carlo",
                {dir / "in.ckt", "--trials", "2000"},
                "morvane-sim: " + dir / "in.ckt"},
           Case{"Monte Carlo",
                {dir / "in.ckt", "--mask", "fp=500 ap=1 fs=4k as=30", "--trials", "2000"},
                "morvane-sim: " + dir / "in.ckt"},
           Case{"Choosing parts",
                {dir / "in.ckt", "--optimize", dir / "out.ckt", "--trials", "2000"},
                "morvane-sim --optimize: "},
           Case{"Choosing parts",
                {dir / "in.ckt", "--optimize", dir / "out.ckt", "--mask",
                 "fp=500 ap=1 fs=4k as=30", "--trials", "2000"},
                "morvane-sim --optimize: "},
       }) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<PtySession> session =
        PtySession::StartFunction([&] { return RunAtOnce(c.arguments); });
    ASSERT_NE(session, nullptr);
    const std::optional<PtyExit> end = session->WaitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(end && end->exited) << session->Output();
    EXPECT_EQ(end->code, 0);
    const std::string& screen = session->Output();
    const std::size_t wiped = screen.find(kWipe);
    ASSERT_NE(wiped, std::string::npos) << screen;
    EXPECT_LT(screen.find("\r" + c.what + ": "), wiped) << screen;
    EXPECT_LT(screen.rfind(" trials ("), wiped);
    EXPECT_GT(screen.find(c.report), wiped);
    if (c.what == "Choosing parts") {
      // The choice's line only ever moves on, through every study and search.
      long long last = -1;
      const std::string label = "\rChoosing parts: ";
      for (std::size_t at = screen.find(label); at < wiped; at = screen.find(label, at + 1)) {
        const long long done = std::stoll(screen.substr(at + label.size()));
        EXPECT_GE(done, last) << screen.substr(at, 60);
        last = done;
      }
      EXPECT_GT(last, 0);
    }

    const PipeRun piped =
        morvane::testing::RunFunctionWithInput([&] { return RunAtOnce(c.arguments); }, "");
    EXPECT_EQ(piped.exit_status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find(c.report), 0u) << piped.out;
  }
}

}  // namespace
}  // namespace morvane::sim
