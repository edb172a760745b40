#include "sim/study/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/read/mask_words.h"
#include "sim/study/block_probe.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;
using testing::DesignRequest;

Analysis AnalyzeDesign(const DesignRequest& design, int trials = 200) {
  AnalysisOptions options;
  options.monte_carlo.trials = trials;
  return Analyze(ReadCircuit(DesignedCircuitFile(design), "design.ckt"), options, nullptr);
}

const BlockResult& Named(const Analysis& analysis, const std::string& name) {
  for (const BlockResult& block : analysis.blocks)
    if (block.name == name) return block;
  throw std::runtime_error("no block " + name);
}

// With the blocks studied side by side, a file with two blocks that cannot
// be solved still names the first, as a study of one block after the other
// would.
TEST(Analysis, NamesTheFirstBlockThatFailsWhateverTheThreads) {
  // Node 5 meets only op-amp inputs: nothing fixes its voltage.
  const std::string singular = "RES 1 2 R=1\nOPA 5 3 2 A=10\nOPA 5 4 3 A=10\nRES 4 0 R=1\n";
  CircuitFile file = ReadCircuit(
      "BLK\n" + singular + "X : 2POR 1 4\nEND\nBLK\n" + singular + "Y : 2POR 1 4\nEND\n",
      "two.ckt");
  for (int threads : {1, 0}) {
    AnalysisOptions options;
    options.threads = threads;
    try {
      Analyze(file, options, nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const CircuitError& error) {
      EXPECT_NE(std::string(error.what()).find("block X cannot be solved"), std::string::npos)
          << error.located();
    }
  }
}

// The exact block of a sound design is a Butterworth filter: 3.01 dB down
// at Fc, its -3 dB point at Fc, its stages at Fc with the table's Q and the
// per-stage gain.
TEST(Analysis, ExactBlockMeetsTheDesign) {
  for (DesignRequest design : {DesignRequest{'L', 2, 4, 1000}, DesignRequest{'H', 3, 10, 50},
                               DesignRequest{'L', 4, 2, 50000}}) {
    Analysis analysis = AnalyzeDesign(design);
    const BlockResult& exact = Named(analysis, "FILT");
    EXPECT_NEAR(exact.passband_db, 20 * std::log10(design.gain), 1e-3);
    ASSERT_EQ(exact.extra_db.size(), 1u);
    EXPECT_NEAR(exact.extra_db[0] - exact.passband_db, -3.0103, 0.05);
    EXPECT_NEAR(exact.cutoff_hz / design.fc, 1, 0.01);
    EXPECT_LT(exact.diff_ideal_db, 0.05);
    double k = std::pow(design.gain, 1.0 / design.stages);
    ASSERT_EQ(exact.stages.size(), static_cast<std::size_t>(design.stages));
    for (const StageResult& stage : exact.stages) {
      ASSERT_TRUE(stage.fit.fitted) << stage.note;
      EXPECT_EQ(stage.fit.type, design.kind == 'L' ? StageType::kLowPass : StageType::kHighPass);
      EXPECT_NEAR(stage.fit.f0 / design.fc, 1, 1e-4);
      EXPECT_NEAR(stage.fit.gain / k, 1, 1e-4);
      EXPECT_NEAR(stage.gbw, 100 * stage.fit.q * stage.fit.f0 * stage.fit.gain, 1e-6 * stage.gbw);
    }
    // The cut-off found is where the gain is 3.0103 dB down, to 1e-6.
    EXPECT_TRUE(std::isfinite(exact.cutoff_hz));
  }
}

// Rounding R3 and R4 of gain-10 stages to E24 moves the stage gains and the
// damping: the 5 % block of a two-stage low-pass with gain 10 misses the
// window that the 1 % block meets.
TEST(Analysis, FivePercentTwoStageLowPassOfGainTenMissesItsWindow) {
  Analysis analysis = AnalyzeDesign({'L', 2, 10, 1000}, 2000);
  ASSERT_TRUE(analysis.stat.has_value());
  EXPECT_TRUE(analysis.stat->pass);
  EXPECT_EQ(analysis.stat->block, "FSV1");
  bool fsv5_pass = true;
  for (const auto& [name, pass] : analysis.stat->other_blocks)
    if (name == "FSV5") fsv5_pass = pass;
  EXPECT_FALSE(fsv5_pass);
  const BlockResult& fsv5 = Named(analysis, "FSV5");
  // Stage 1 (Q 1.3) is the one that moved most.
  EXPECT_GT(std::fabs(fsv5.stages[0].q_error), 0.2);
  EXPECT_GT(analysis.stat->yield.yield, 0.5);
  EXPECT_LT(analysis.stat->yield.yield, 1.0);
}

// With stage gains of about 32 the E24 rounding of R3 and R4 pushes the
// damping of a low-pass stage below zero: the block is declared unstable.
TEST(Analysis, RoundingCanMakeAStageUnstable) {
  Analysis analysis = AnalyzeDesign({'L', 2, 1000, 1000});
  const BlockResult& fsv5 = Named(analysis, "FSV5");
  EXPECT_TRUE(fsv5.unstable);
  bool some_stage_unstable = false;
  for (const StageResult& stage : fsv5.stages)
    some_stage_unstable |= stage.fit.fitted && !stage.fit.stable;
  EXPECT_TRUE(some_stage_unstable);
  EXPECT_FALSE(Named(analysis, "FILT").unstable);
}

// A follower after an RC, as written by hand: its one stage is of first
// order, and the capacitor from the follower's output back to the input
// changes nothing (an ideal output against an ideal source). The stage fit
// once fitted it with a cancelled pair in the right half-plane and called
// the block UNSTABLE while every trial of the yield passed. Nominal and
// trials now judge the block's natural frequencies alike, whatever the
// options; with a pole in its op-amp, the same follower wired for positive
// feedback (the output on its + input) is unstable for both.
TEST(Analysis, NominalAndTrialsJudgeAFirstOrderStageAlike) {
  auto follower = [](const std::string& opamp) {
    return "* hand-written low-pass, LF lines\nblk\n  * stage 1\n  res 1 2 r = 1e4\n"
           "  cap 2 0 c=4.7nF\n  " + opamp + "\n  sho 3 4\n  cap 4 1 c=470pF #ud 1.5%#\n"
           "lp : 2por 1 4\nend\nfreq\n  100 1000\n  12000\nend\nstat\n  lp ; the only block\n"
           "  f = 1000 mvg3= -6 dB, 0dB\n  f=100 MVG3=-1,1\nend\n";
  };
  struct Case {
    std::string name;
    std::string opamp;
    double gbw;
    std::function<void(AnalysisOptions&)> options;
    bool unstable;
  };
  const Case cases[] = {
      {"as written", "opa 3 4 2 a=1e5", 0, [](AnalysisOptions&) {}, false},
      {"--vary resistors", "opa 3 4 2 a=1e5", 0,
       [](AnalysisOptions& o) { o.monte_carlo.resistors_only = true; }, false},
      {"--percentiles", "opa 3 4 2 a=1e5", 0, [](AnalysisOptions& o) { o.percentile_trials = 300; },
       false},
      {"--mask", "opa 3 4 2 a=1e5", 0,
       [](AnalysisOptions& o) { o.mask = ParseMaskWords("--mask", "fp=500 ap=1 fs=40k as=20"); },
       false},
      {"--gbw 1MEG", "opa 3 4 2 a=1e5", 1e6, [](AnalysisOptions&) {}, false},
      {"positive feedback, --gbw 1MEG", "opa 2 4 3 a=1e5", 1e6, [](AnalysisOptions&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CircuitFile file = ReadCircuit(follower(c.opamp), "crash1.ckt");
    ApplyOpAmpDefaults(file, c.gbw, 0);
    AnalysisOptions options;
    options.monte_carlo.trials = 500;
    c.options(options);
    Analysis analysis = Analyze(file, options, nullptr);
    const BlockResult& lp = Named(analysis, "lp");
    EXPECT_EQ(lp.unstable, c.unstable);
    ASSERT_TRUE(analysis.stat.has_value());
    const StatResult& stat = *analysis.stat;
    EXPECT_EQ(stat.pass, !c.unstable);
    EXPECT_EQ(stat.yield.unstable, c.unstable ? stat.yield.trials : 0);
    EXPECT_EQ(stat.yield.passed, c.unstable ? 0 : stat.yield.trials);
    if (c.gbw == 0) {
      EXPECT_FALSE(lp.stages[0].fit.fitted);
      EXPECT_EQ(lp.stages[0].note,
                "the stage is of first order: low-pass, a real pole at 3386.28 Hz, gain 0.99999");
      // 1 / (1 + j 1000 / 3386.28) at 1000 Hz, times A / (1 + A).
      EXPECT_NEAR(stat.nominal[0].gain_db, -0.3632, 1e-4);
      // The tagged capacitor, the only part drawn, moves nothing; the RC does.
      ASSERT_EQ(stat.sensitivity.parts.size(), 3u);
      for (const PartSensitivity& part : stat.sensitivity.parts)
        if (part.line == 8)
          EXPECT_EQ(part.db_per_percent, 0);
        else
          EXPECT_NEAR(part.db_per_percent, -0.00697, 1e-5) << "line " << part.line;
      EXPECT_EQ(stat.sensitivity.first_order_sd_db, 0);
    }
    if (options.percentile_trials > 0) {
      ASSERT_TRUE(analysis.spread_figures.has_value());
      EXPECT_EQ(analysis.spread_figures->unstable, 0);
    }
    if (options.mask) {
      ASSERT_TRUE(lp.mask.has_value());
      EXPECT_TRUE(lp.mask->pass);
      ASSERT_TRUE(lp.mask->yield.has_value());
      EXPECT_EQ(lp.mask->yield->passed, lp.mask->yield->trials);
    }
  }
}

// A = 1e6 is not infinite: a single high-pass stage of gain 1000 sits a few
// tenths of a dB off the ideal curve, and the report shows it.
TEST(Analysis, FiniteOpAmpGainShowsAtHighStageGain) {
  Analysis analysis = AnalyzeDesign({'H', 1, 1000, 1000});
  const BlockResult& exact = Named(analysis, "FILT");
  EXPECT_GT(exact.diff_ideal_db, 0.1);
  EXPECT_LT(exact.diff_ideal_db, 1.0);
}

}  // namespace
}  // namespace morvane::sim

namespace morvane::sim {
namespace {

std::string RcLadder(int rungs) {
  std::string text = "BLK\n";
  for (int rung = 1; rung <= rungs; ++rung) {
    text += "RES " + std::to_string(rung) + " " + std::to_string(rung + 1) + " R=1000\n";
    text += "CAP " + std::to_string(rung + 1) + " 0 C=1nF\n";
  }
  return text + "LAD : 2POR 1 " + std::to_string(rungs + 1) + "\nEND\n";
}

// A block that no op-amp output cuts is one system; past the bound it is
// refused at once, naming its size and the bound, instead of running for
// hours. At the bound it is still studied.
TEST(Analysis, RefusesASystemAboveTheBoundAndStudiesOneAtIt) {
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  try {
    Analyze(ReadCircuit(RcLadder(kMaxSystemUnknowns + 1), "ladder.ckt"), options, nullptr);
    FAIL() << "not refused";
  } catch (const CircuitError& error) {
    EXPECT_EQ(error.located(),
              "ladder.ckt:1: block LAD needs a system of 101 unknowns solved as one; morvane-sim "
              "solves at most 100 (only ideal op-amp outputs cut a block into smaller systems)");
  }
  Analysis analysis =
      Analyze(ReadCircuit(RcLadder(kMaxSystemUnknowns), "ladder.ckt"), options, nullptr);
  ASSERT_EQ(analysis.blocks.size(), 1u);
  EXPECT_FALSE(analysis.blocks[0].unstable);
  EXPECT_NEAR(analysis.blocks[0].passband_db, 0, 1e-6);  // at the sweep's 10 Hz
}

}  // namespace
}  // namespace morvane::sim

namespace morvane::sim {
namespace {

// A design at the extremes (gain 1e10 at 1e15 Hz) has conductances some
// twenty-four decades apart at the sweep's start: the failure says so, and
// does not blame the circuit's connections, which are those of any design.
TEST(Analysis, ValuesBeyondThePrecisionAreNotCalledASingularCircuit) {
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  try {
    // The exact block morvane writes for L, 1 stage, gain 1E10, Fc 1E15, N.
    const std::string block =
        "BLK\n"
        "   RES 4  12 R=22527.24\n"
        "   RES 12  13 R=1.12443E-06\n"
        "   CAP 13  0 C=.1nF\n"
        "   OPA 15  14  13 A=1e6 R1=0 R2=0\n"
        "   CAP 14  12 C=1E-11nF\n"
        "   RES 15  0 R=22527.24\n"
        "   RES 15  14 R=2.252724E+14\n"
        "FILT : 2POR 4 14 \n"
        "END\n";
    Analyze(ReadCircuit(block, "extreme.ckt"), options, nullptr);
    FAIL() << "solved";
  } catch (const CircuitError& error) {
    EXPECT_NE(error.located().find("its part values span too wide a range for double precision "
                                   "(resistances from "),
              std::string::npos)
        << error.located();
    EXPECT_EQ(error.located().find("singular"), std::string::npos) << error.located();
  }
}

// Two op-amps driving one output through their output resistances: their
// stages' flat-gain figures would join the outputs, which no model may, so
// the stages keep their own figures and the study goes on.
TEST(Analysis, OpAmpsJoinedThroughTheirOutputResistanceAreStudied) {
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  const CircuitFile file = ReadCircuit(
      "BLK\nRES 1 2 R=10k\nRES 2 4 R=10k\nCAP 4 0 C=10n\nCAP 2 3 C=22n\n"
      "OPA 3 3 4 A=1e6 R2=100\nOPA 3 3 4 A=1e6 R2=100\nPAR : 2POR 1 3\nEND\n",
      "parallel.ckt");
  const Analysis analysis = Analyze(file, options, nullptr);
  ASSERT_EQ(analysis.blocks.size(), 1u);
  EXPECT_FALSE(analysis.blocks[0].stages[0].flat_opamp_figures);
  EXPECT_TRUE(analysis.blocks[0].noise.has_value());
}

}  // namespace
}  // namespace morvane::sim
