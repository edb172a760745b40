// What --optimize chooses for: the yield against a mask with the parts as
// bought, and no more noise than the margin allows; each claim held to an
// independent count or solve.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "sim/choose/optimize.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/mask_words.h"
#include "sim/read/sweep_points.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/study/block_noise.h"
#include "sim/trials/chunked_trials.h"
#include "sim/trials/part_draws.h"
#include "sim/trials/random.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/sim_run.h"

namespace morvane::sim {
namespace {

// The trials of the check's streams solved in full one by one, each judged
// at every point of the mask: how many pass.
int PassedOneByOne(const BlockModel& model, const JudgedMask& mask,
                   const MonteCarloOptions& options) {
  BlockSolver solver(model, SolveMode::kSections);
  Random random(0);
  std::vector<double> values = model.nominal;
  int passed = 0;
  for (int trial = 0; trial < options.trials; ++trial) {
    if (trial % kYieldChunkTrials == 0)
      random =
          Random::ForStream(options.seed, static_cast<std::uint64_t>(trial / kYieldChunkTrials));
    for (std::size_t i = 0; i < values.size(); ++i) {
      double u = random.Symmetric();
      if (options.distribution == Distribution::kNormal) u = TruncatedNormalQuantile(u) / 3;
      double t = model.tolerance[i];
      if (model.capacitor[i] && options.capacitor_tolerance >= 0) t = options.capacitor_tolerance;
      if (model.resistor[i] && options.resistor_tolerance >= 0) t = options.resistor_tolerance;
      values[i] = model.nominal[i] * (1 + t * u);
    }
    if (!solver.Stable(values, options.w_scale)) continue;
    bool pass = true;
    for (const MaskLimit& limit : mask.limits) {
      EXPECT_TRUE(solver.Solve(Complex(0, kTwoPi * limit.hz), values, true));
      const double db = Decibels(solver.gain());
      pass = pass && db >= limit.low_db && db <= limit.high_db;
    }
    passed += pass;
  }
  return passed;
}

// With a mask, the yield before and after is the mask's, on the check's own
// trials with the parts as bought: the file's parts and the written ones,
// each counted trial by trial with the full solver, pass exactly as many
// trials as the result claims, and the paired test is on those verdicts.
TEST(OptimizeObjective, TheMaskYieldIsTheTrialsCountedOneByOne) {
  struct Case {
    testing::DesignRequest design;
    std::string mask;
    double capacitors = -1;
    Distribution distribution = Distribution::kUniform;
  };
  for (const Case& c : {Case{{'L', 2, 10, 1000}, "fp=500 ap=1 fs=4k as=30"},
                        Case{{'H', 2, 2.5, 1000}, "fp=2k ap=0.5 fs=400 as=20", 0.05,
                             Distribution::kNormal}}) {
    SCOPED_TRACE(c.mask);
    const std::string text = testing::DesignedCircuitFile(c.design);
    OptimizeOptions options;
    options.analysis.mask = ParseMaskWords("--mask", c.mask);
    MonteCarloOptions& trials = options.analysis.monte_carlo;
    trials.trials = 517;  // not a whole number of lanes or chunks
    trials.seed = 11;
    trials.capacitor_tolerance = c.capacitors;
    trials.distribution = c.distribution;
    trials.w_scale = kTwoPi * c.design.fc;  // as the study scales its stability test
    const OptimizeResult result = Optimize(text, "in.ckt", options, nullptr);
    ASSERT_TRUE(result.mask.has_value());
    EXPECT_NE(result.comment.find("for the mask fp="), std::string::npos) << result.comment;
    const CircuitFile before = ReadCircuit(text, "in.ckt");
    const CircuitFile after = ReadCircuit(result.text, "out.ckt");
    int changed = 0;
    for (const BlockChange& block : result.blocks) {
      SCOPED_TRACE(block.name);
      ASSERT_TRUE(block.tested.has_value());
      const int file_passed =
          PassedOneByOne(BuildBlockModel(before.blocks[block.index], before.name), *result.mask,
                         trials);
      const int written_passed = PassedOneByOne(
          BuildBlockModel(after.blocks[block.index], after.name), *result.mask, trials);
      EXPECT_EQ(block.yield_before.passed, file_passed);
      EXPECT_EQ(block.yield_after.passed, written_passed);
      EXPECT_EQ(block.yield_before.trials, trials.trials);
      EXPECT_EQ(block.test.only_second - block.test.only_first,
                block.tested->passed - block.yield_before.passed);
      if (block.changed()) {
        ++changed;
        EXPECT_EQ(block.tested->passed, written_passed);
      } else {
        EXPECT_EQ(written_passed, file_passed) << "a kept block's parts stay";
      }
      // What the trials assumed, as the report's yield line says it.
      ASSERT_FALSE(block.parts.capacitors.tolerances.empty());
      EXPECT_EQ(block.parts.capacitors.as_tagged, c.capacitors < 0);
      EXPECT_EQ(block.parts.distribution, c.distribution);
      if (c.capacitors >= 0) {
        EXPECT_EQ(block.parts.capacitors.tolerances.front(), c.capacitors);
      }
    }
    EXPECT_GE(changed, 1) << "a case where the mask's yield can gain";
  }
}

// The block's RMS output noise with the parts of `file`'s block `index`.
double NoiseOf(const CircuitFile& file, std::size_t index, const NoiseBand& band) {
  const BlockModel model = BuildBlockModel(file.blocks[index], file.name);
  return RmsOutputNoise(model, model.nominal, band, kDefaultTemperatureK);
}

// A one-stage gain-2 low-pass at 100 Hz: the 5 % block's choice of most
// passes, with no noise limit, is about 1.9 dB louder than the file's
// parts. Under the default 1 dB margin it is passed over for a quieter one,
// and the figures the result gives are RmsOutputNoise's of the file read.
TEST(OptimizeObjective, AChoiceLouderThanTheNoiseMarginIsPassedOver) {
  const std::string text = testing::DesignedCircuitFile({'L', 1, 2, 100});
  OptimizeOptions options;
  options.analysis.monte_carlo.trials = 2000;
  options.noise_margin_db = 30;
  const OptimizeResult loose = Optimize(text, "in.ckt", options, nullptr);
  options.noise_margin_db = kDefaultNoiseMarginDb;
  const OptimizeResult held = Optimize(text, "in.ckt", options, nullptr);
  const CircuitFile file = ReadCircuit(text, "in.ckt");
  const CircuitFile loose_file = ReadCircuit(loose.text, "loose.ckt");
  const CircuitFile held_file = ReadCircuit(held.text, "held.ckt");
  const NoiseBand band = held.noise_band;
  EXPECT_EQ(band.low_hz, AllPoints(file.sweep).front());
  EXPECT_EQ(band.high_hz, AllPoints(file.sweep).back());
  const BlockChange& fsv5 = held.blocks.front();
  ASSERT_EQ(fsv5.name, "FSV5");
  ASSERT_TRUE(loose.blocks.front().changed());
  ASSERT_TRUE(fsv5.changed()) << "a quieter choice still gains";
  const double files = NoiseOf(file, fsv5.index, band);
  const double louder = NoiseOf(loose_file, fsv5.index, band);
  const double quieter = NoiseOf(held_file, fsv5.index, band);
  EXPECT_GT(20 * std::log10(louder / files), 1.5) << "the unlimited choice breaks the margin";
  EXPECT_LE(20 * std::log10(quieter / files), kDefaultNoiseMarginDb);
  EXPECT_GT(fsv5.search.noise_passed_over, 0);
  EXPECT_DOUBLE_EQ(fsv5.noise_before_v, files);
  EXPECT_DOUBLE_EQ(fsv5.noise_after_v, quieter);
  EXPECT_DOUBLE_EQ(loose.blocks.front().noise_after_v, louder);
  EXPECT_LE(fsv5.search.noise_rise_db, kDefaultNoiseMarginDb);
}

// Where no faithful choice keeps within the margin, the block keeps its
// parts by name (status 0, the file written), and the margin the report
// says would give one does.
TEST(OptimizeObjective, AMarginNoChoiceKeepsIsSaidWithWhatRelaxingItGives) {
  TemporaryDirectory dir;
  Write(dir / "in.ckt", testing::DesignedCircuitFile({'L', 1, 2, 100}));
  PipeRun held = Sim({dir / "in.ckt", "--optimize", dir / "out.ckt", "--noise-margin", "0",
                      "--trials", "2000"});
  ASSERT_EQ(held.exit_status, 0) << held.err;
  EXPECT_NE(held.out.find("Block FSV1 (E96, 1 %): kept: no faithful choice within the noise margin"),
            std::string::npos)
      << held.out;
  const std::string warning =
      "morvane-sim: warning: block FSV1 kept: no faithful choice within the noise margin of 0 dB; "
      "relaxing it gives one: --noise-margin ";
  const std::size_t at = held.err.find(warning);
  ASSERT_NE(at, std::string::npos) << held.err;
  const std::string margin =
      held.err.substr(at + warning.size(), held.err.find('\n', at) - at - warning.size());
  EXPECT_TRUE(std::ifstream(dir / "out.ckt").good()) << "the file is written";
  PipeRun relaxed = Sim({dir / "in.ckt", "--optimize", dir / "out2.ckt", "--noise-margin", margin,
                         "--trials", "2000"});
  ASSERT_EQ(relaxed.exit_status, 0) << relaxed.err;
  EXPECT_EQ(relaxed.out.find("within the noise margin"), std::string::npos) << relaxed.out;
  EXPECT_NE(relaxed.out.find("RMS output noise at most " + margin + " dB"), std::string::npos);
}

// The options that were refused with --optimize act in it: each one changes
// what its yield line says the trials assumed, or the objective.
TEST(OptimizeObjective, TheMaskAndThePartsAsBoughtActInTheChoice) {
  TemporaryDirectory dir;
  Write(dir / "in.ckt", testing::DesignedCircuitFile({'L', 2, 10, 1000}));
  struct Case {
    std::vector<std::string> options;
    std::string says;
  };
  for (const Case& c : {
           Case{{}, "yield in the STAT window, resistors 5 % and capacitors 5 % (as tagged), "
                    "uniform:"},
           Case{{"--cap-tolerance", "5"},
                "yield in the STAT window, resistors 1 % (as tagged) and capacitors 5 % "
                "(--cap-tolerance), uniform:"},
           Case{{"--res-tolerance", "2"},
                "yield in the STAT window, resistors 2 % (--res-tolerance) and capacitors 5 % "
                "(as tagged), uniform:"},
           Case{{"--distribution", "normal"},
                "resistors 1 % and capacitors 1 % (as tagged), normal (sigma a third of the "
                "tolerance, cut at it):"},
           Case{{"--mask", "fp=500 ap=1 fs=4k as=30"},
                "Objective: the yield against the mask fp=500 Hz ap=1 dB fs=4 kHz as=30 dB"},
           Case{{"--mask", "fp=500 ap=1 fs=4k as=30"}, "yield against the whole mask, resistors"},
       }) {
    std::vector<std::string> arguments = {dir / "in.ckt", "--optimize", dir / "out.ckt",
                                          "--trials", "300"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    PipeRun run = Sim(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.says << "\n" << run.out;
  }
}

}  // namespace
}  // namespace morvane::sim
