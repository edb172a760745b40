#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/read/circuit_reader.h"
#include "sim/trials/monte_carlo.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

// A one-section RC low-pass whose resistor is `parts` tagged resistors in parallel.
std::string WideBlock(int parts) {
  std::string text = "BLK\r\n";
  for (int i = 0; i < parts; ++i)
    text += "RES 1 2 R=" + std::to_string(1000000 + i) + " #UD 1%#\r\n";
  text +=
      "CAP 2 0 C=100nF #UD 5%#\r\nW : 2POR 1 2\r\nEND\r\nFREQ\r\n   ESTP 10 100000 20\r\nEND\r\n"
      "STAT\r\n   W\r\n   F = 63700 MVG3= -3dB, 0dB\r\nEND\r\n";
  return text;
}

TEST(YieldMemory, ChunksShrinkOnlyForBlocksOfVeryManyParts) {
  const std::pair<std::size_t, int> cases[] = {
      {14, 128}, {16384, 128}, {16385, 126}, {300001, 6}, {5000000, 2}};
  for (auto [parts, trials] : cases)
    EXPECT_EQ(YieldChunkTrials(parts), trials) << parts << " parts";
}

// Chunks of a many-part block hold fewer trials, still drawn chunk by chunk
// from the seed: the yield does not depend on the threads.
TEST(YieldMemory, ManyPartYieldIsTheSameOnAnyThreads) {
  CircuitFile file = ReadCircuit(WideBlock(40000), "wide.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  ASSERT_LT(YieldChunkTrials(model.nominal.size()), kYieldChunkTrials);
  MonteCarloOptions options;
  options.trials = 600;
  options.w_scale = 1e4;
  options.threads = 1;
  YieldResult one = RunYield(model, file.stat->windows, options, nullptr);
  options.threads = 4;
  YieldResult four = RunYield(model, file.stat->windows, options, nullptr);
  EXPECT_GT(one.passed, 0);
  EXPECT_LT(one.passed, one.trials);
  EXPECT_EQ(one.passed, four.passed);
  EXPECT_EQ(one.gain_power, four.gain_power);
}

// 300 000 tagged parts on eight threads: the trials' values once took
// 8 x 128 x 300 000 numbers (2.5 GB peak); now each thread's chunk is a few MB.
// The address sanitizer's shadow memory and redzones about double a run's
// peak (1.2 GB measured), so its build gets twice the room.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kPeakBoundMb = 2200;
#else
constexpr double kPeakBoundMb = 1100;
#endif

TEST(YieldMemory, PeakOfAManyPartRunStaysBounded) {
  // A name of this run's own: other checkouts may run the suite at once.
  const std::string path =
      ::testing::TempDir() + "/wide_yield." + std::to_string(getpid()) + ".ckt";
  std::ofstream(path, std::ios::binary) << WideBlock(300000);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    execl(MORVANE_SIM_BINARY, "morvane-sim", path.c_str(), "--trials", "1024", "--threads", "8",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const double peak_mb = usage.ru_maxrss / 1024.0;
  EXPECT_LT(peak_mb, kPeakBoundMb) << "peak " << peak_mb << " MB";
  std::remove(path.c_str());
}

// The peak resident size, in MB, of a morvane-sim run with these arguments.
double PeakMb(const std::vector<std::string>& arguments) {
  pid_t child = fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv = {const_cast<char*>("morvane-sim")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(MORVANE_SIM_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  EXPECT_EQ(wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return usage.ru_maxrss / 1024.0;
}

// --percentiles kept every trial's gain at every sweep point: 1000 trials
// over 100 000 points took 49 s and 818 MB. Its trials now measure their
// figures where they lie and never solve the sweep, so a long sweep costs
// them nothing.
TEST(YieldMemory, PercentilesDoNotKeepTheSweepPerTrial) {
  const std::string path = ::testing::TempDir() + "/long_sweep.ckt";
  std::ofstream(path, std::ios::binary) << testing::DesignedCircuitFile({'L', 2, 10, 1000});
  const std::vector<std::string> run = {path, "--points", "100000", "--trials", "0"};
  std::vector<std::string> with = run;
  with.insert(with.end(), {"--percentiles", "--spread-trials", "1000"});
  const double without_mb = PeakMb(run), with_mb = PeakMb(with);
  EXPECT_LT(with_mb, without_mb + 20) << "without " << without_mb << " MB, with " << with_mb;
  std::remove(path.c_str());
}

}  // namespace
}  // namespace morvane::sim
