// The mask: its words, where each band is judged, each block's margins
// against an independent closed form, and its yield against the trials
// counted one by one.
#include "sim/study/mask_check.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/sallen_key.h"
#include "sim/study/analysis.h"
#include "sim/trials/part_draws.h"
#include "sim/trials/random.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/independent_draws.h"

namespace morvane::sim {
namespace {

// Turns a frequency in Hz into rad/s, both for the s = j*2*pi*f given to the solver and for
// w_scale.
constexpr double kTwoPi = 6.283185307179586;

// Gives the message of the OptionsError, or "taken" when the words parse, so a mask wrongly
// accepted shows up as a plain string mismatch. An exception of another type is not caught and
// fails the test.
std::string Refusal(const std::string& words) {
  try {
    ParseMaskWords("--mask", words);
  } catch (const OptionsError& error) {
    return error.what();
  }
  return "taken";
}

// The second mask mixes a tab, a double blank and another word order with suffixes: 4k7Hz reads as
// 4700, 500m as 0.5 and 10x as a ratio. Which kind of mask it is follows from the edges alone: fp
// below fs is low-pass, fp above fs high-pass.
TEST(MaskWords, ReadsTheWordsInAnyOrderWithTheFilesSuffixes) {
  const MaskRequirement a = ParseMaskWords("--mask", "fp=800 ap=0.5 fs=5k as=40");
  EXPECT_EQ(a.fp, 800);
  EXPECT_EQ(a.ap, 0.5);
  EXPECT_EQ(a.fs, 5000);
  EXPECT_EQ(a.as, 40);
  EXPECT_FALSE(a.has_gain);
  EXPECT_TRUE(a.low_pass());
  const MaskRequirement b = ParseMaskWords("--mask", "\tas=40dB  gain=10x fs=1k fp=4k7Hz ap=500m");
  EXPECT_EQ(b.fp, 4700);
  EXPECT_EQ(b.fs, 1000);
  EXPECT_EQ(b.ap, 0.5);
  EXPECT_EQ(b.as, 40);
  EXPECT_TRUE(b.has_gain);
  // 10x is a ratio in V/V, so 20 * log10(10) = 20 dB; it passes through a logarithm, hence the
  // comparison with a little room for rounding.
  EXPECT_DOUBLE_EQ(b.gain_db, 20);
  EXPECT_FALSE(b.low_pass());
  // Without the x the figure is already in dB and may be negative, where a ratio must be above 0.
  EXPECT_EQ(ParseMaskWords("--mask", "fp=1 ap=1 fs=2 as=3 gain=-6").gain_db, -6);
}

TEST(MaskWords, SaysWhatIsWrong) {
  struct Case {
    std::string words, refusal;
  };
  // Each refusal is only the middle of the message; the loop adds the "--mask: " in front and the
  // pointer to --help behind. Values are echoed as typed (fs=-5k), but compared as read: fp=1k and
  // fs=1000 count as the same edge.
  for (const Case& c : {
           Case{"fp=800 ap=0.5 fs=5k as=40 fq=3",
                "unknown word 'fq' (the words are fp, ap, fs, as "
                "and gain)"},
           Case{"fp=800 fp=900 ap=0.5 fs=5k as=40", "fp= is given twice"},
           Case{"fp=800 ap=0.5 fs=5k",
                "no as= (the attenuation in dB the stop band needs at "
                "least)"},
           Case{"", "needs the words fp, ap, fs and as (such as \"fp=800 ap=0.5 fs=5k as=40\")"},
           Case{"fp=1k ap=0.5 fs=1000 as=40",
                "fp and fs are both 1000 Hz: the pass band must end "
                "below the stop band (low-pass) or above it "
                "(high-pass)"},
           Case{"fp=800 ap=0 fs=5k as=40",
                "ap=0: the deviation in dB the pass band may have "
                "must be above 0 dB"},
           Case{"fp=800 ap=-1 fs=5k as=40",
                "ap=-1: the deviation in dB the pass band may have "
                "must be above 0 dB"},
           Case{"fp=800 ap=1 fs=5k as=0",
                "as=0: the attenuation in dB the stop band needs at "
                "least must be above 0 dB"},
           Case{"fp=0 ap=1 fs=5k as=40",
                "fp=0: the pass-band edge in Hz must be a frequency "
                "above 0 (800, 5k)"},
           Case{"fp=800 ap=1 fs=-5k as=40",
                "fs=-5k: the stop-band edge in Hz must be a frequency "
                "above 0 (800, 5k)"},
           Case{"fp=800 ap=1 fs=5kOhm as=40",
                "fs=5kOhm: the stop-band edge in Hz must be a "
                "frequency above 0 (800, 5k)"},
           Case{"fp 800 ap=1 fs=5k as=40",
                "'fp' is not word=value (such as \"fp=800 ap=0.5 "
                "fs=5k as=40\")"},
           Case{"fp=800 ap=3 fs=5k as=3",
                "as=3 dB is not above ap=3 dB: the stop band must lie "
                "further below the gain than the pass band may"},
           Case{"fp=800 ap=1 fs=5k as=40 gain=0x",
                "gain=0x: a gain in V/V must be above 0 "
                "(gain=10x)"},
           Case{"fp=1e100 ap=1 fs=5k as=40",
                "fp=1e100 lies too near the ends of the range "
                "morvane-sim solves, 1e-100 Hz to 1e+100 Hz"},
       })
    EXPECT_EQ(Refusal(c.words), "--mask: " + c.refusal + " (see morvane-sim --help)") << c.words;
}

// The sweep of morvane's files: 10 Hz to 20 kHz in 101 points.
std::vector<double> DesignersSweep() {
  // Evenly spaced on a log scale: i = 0 gives 10 Hz, i = 50 about 447 Hz, i = 100 gives 20 kHz.
  // Neighbours are a factor 2000^0.01 = 1.079 apart, about 30 points a decade, so inside the sweep
  // it is already denser than the twenty a decade asked for.
  std::vector<double> hz;
  for (int i = 0; i <= 100; ++i) hz.push_back(10 * std::pow(2000.0, i / 100.0));
  return hz;
}

// Each band from its edge outwards: the edge, every sweep point inside, at
// least 20 points a decade, the stop band a decade past its edge even
// beyond the sweep; the two edges judged first.
TEST(JudgeMask, EachBandIsJudgedAtItsEdgeItsSweepPointsAndTwentyPointsADecade) {
  const std::vector<double> sweep = DesignersSweep();
  struct Case {
    std::string words;
    double pass_low, pass_high, stop_low, stop_high;
    bool stop_past;
  };
  // The stop band runs to the end of the sweep or a decade past its edge, whichever is further.
  // With fs=4k a decade reaches 40 kHz, beyond 20 kHz, so stop_past is true; with fs=1k it reaches
  // only 10 kHz, so the sweep's 20 kHz holds. High-pass masks mirror this downwards: fs=50 goes to
  // 5 Hz. In the last row fp=5 lies below the sweep's first point, which leaves a pass band of one
  // point.
  for (const Case& c : {Case{"fp=500 ap=1 fs=4k as=30", 10, 500, 4000, 40000, true},
                        Case{"fp=500 ap=1 fs=1k as=30", 10, 500, 1000, 20000, false},
                        Case{"fp=5k ap=1 fs=1k as=30", 5000, 20000, 10, 1000, false},
                        Case{"fp=5k ap=1 fs=50 as=30", 5000, 20000, 5, 50, true},
                        Case{"fp=5 ap=1 fs=50 as=30", 5, 5, 50, 20000, false}}) {
    SCOPED_TRACE(c.words);
    const MaskRequirement requirement = ParseMaskWords("--mask", c.words);
    const JudgedMask mask = JudgeMask(requirement, 20, false, sweep);
    // Pointers to the two bands, so that one set of checks serves both against their expected
    // ends.
    for (const auto& [band, low, high] : {std::tuple{&mask.pass, c.pass_low, c.pass_high},
                                          std::tuple{&mask.stop, c.stop_low, c.stop_high}}) {
      EXPECT_EQ(band->low_hz, low);
      EXPECT_EQ(band->high_hz, high);
      ASSERT_FALSE(band->hz.empty());
      EXPECT_EQ(band->hz.front(), low);
      EXPECT_EQ(band->hz.back(), high);
      // Twenty points a decade means steps of at most 10^(1/20) = 1.122; the 1e-12 leaves room for
      // rounding. A band of one point has no step to check.
      for (std::size_t i = 1; i < band->hz.size(); ++i)
        EXPECT_LE(band->hz[i] / band->hz[i - 1], std::pow(10.0, 1.0 / 20) * (1 + 1e-12)) << i;
      for (double f : sweep) {
        // The search is for exact equality: a sweep point must be taken over as it is, not worked
        // out again with another rounding. Points on either end of the band count as inside.
        if (f >= low && f <= high) {
          EXPECT_NE(std::find(band->hz.begin(), band->hz.end(), f), band->hz.end()) << f;
        }
      }
    }
    EXPECT_EQ(mask.stop.past_sweep, c.stop_past);
    // One limit for each judged point of each band, none merged or dropped. Only the places of the
    // first two, fp and then fs, are fixed here.
    ASSERT_EQ(mask.limits.size(), mask.pass.hz.size() + mask.stop.hz.size());
    EXPECT_EQ(mask.limits[0].hz, requirement.fp);
    EXPECT_TRUE(mask.limits[0].pass_band);
    EXPECT_EQ(mask.limits[1].hz, requirement.fs);
    EXPECT_FALSE(mask.limits[1].pass_band);
    for (const MaskLimit& limit : mask.limits) {
      // Limits are absolute levels about the 20 dB handed to JudgeMask: ap=1 gives 19 to 21 dB in
      // the pass band, as=30 gives at most -10 dB in the stop band. The stop band has no floor,
      // hence the -INFINITY.
      EXPECT_EQ(limit.high_db, limit.pass_band ? 20 + requirement.ap : 20 - requirement.as);
      EXPECT_EQ(limit.low_db, limit.pass_band ? 20 - requirement.ap : -INFINITY);
    }
  }
}

// A designer's block as the ideal op-amp's closed form has it: the sum of
// its stages' gains in dB.
double ClosedFormDb(const Block& block, const std::vector<StageRoles>& stages, double hz) {
  // Kept in the order of block.parts, as ValuesOf gets only the roles and this vector to find a
  // stage's parts.
  std::vector<double> values;
  for (const Part& part : block.parts) values.push_back(part.value);
  double db = 0;
  // Ideal op-amp outputs are not loaded by the next stage, so the gains multiply and their dB add:
  // 4 times 2.5 is 12.04 + 7.96 = 20 dB.
  for (const StageRoles& roles : stages)
    db += StageResponse(ValuesOf(roles, values), roles.high_pass).GainDb(hz);
  return db;
}

// Every block's margins and verdict against the same mask worked out from
// the closed form at the judged points: to 0.001 dB (the op-amps' gain of
// 1e6 moves them by about 1e-5 dB), on one to four stages of both kinds,
// masks met and missed in either band.
TEST(MaskCheck, MarginsAreTheClosedFormsOnATableOfDesigns) {
  struct Case {
    testing::DesignRequest design;
    std::string words;
  };
  // The rows with gain= move both bands away from the design's own gain or state it another way:
  // gain=8 is in dB, against 20 * log10(2.5) = 7.96 dB for that design, and gain=1x is 0 dB.
  for (const Case& c : {Case{{'L', 1, 1, 1000}, "fp=300 ap=0.5 fs=10k as=35"},
                        Case{{'L', 2, 10, 1000}, "fp=500 ap=1 fs=4k as=30"},
                        Case{{'L', 3, 2.5, 15000}, "fp=10k ap=2 fs=30k as=40 gain=8"},
                        Case{{'L', 4, 100, 50}, "fp=45 ap=3 fs=90 as=45"},
                        Case{{'H', 1, 2.5, 1000}, "fp=3k ap=0.5 fs=100 as=30"},
                        Case{{'H', 2, 10, 1000}, "fp=2k ap=1 fs=250 as=40"},
                        Case{{'H', 4, 1, 50}, "fp=60 ap=1 fs=20 as=60 gain=1x"}}) {
    SCOPED_TRACE(c.words);
    const CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(c.design), "m.ckt");
    AnalysisOptions options;
    // No trials, as only the nominal margins are compared; the check at the end of the loop
    // expects no yield in return.
    options.monte_carlo.trials = 0;
    options.mask = ParseMaskWords("--mask", c.words);
    const Analysis analysis = Analyze(file, options, nullptr);
    ASSERT_TRUE(analysis.mask);
    const JudgedMask& mask = *analysis.mask;
    // Without gain= the reference is the first block's gain five decades inside its pass band,
    // where the roll-off no longer counts: for fc = 1000 Hz that is 0.01 Hz for a low-pass and 100
    // MHz for a high-pass.
    const double gain =
        options.mask->has_gain
            ? options.mask->gain_db
            : ClosedFormDb(file.blocks[0], RecogniseStages(file.blocks[0], "m"),
                           c.design.kind == 'H' ? c.design.fc * 1e5 : c.design.fc * 1e-5);
    EXPECT_NEAR(mask.gain_db, gain, 1e-3);
    int failed = 0;
    for (std::size_t b = 0; b < file.blocks.size(); ++b) {
      const std::vector<StageRoles> stages = RecogniseStages(file.blocks[b], "m");
      // Starting from INFINITY lets the first judged point of each band set the worst margin.
      double pass = INFINITY, stop = INFINITY, pass_hz = 0, stop_hz = 0;
      // A margin is the distance to the limit, negative when missed. With a gain of 20 dB and
      // ap=1, a block at 20.4 dB has 0.6 dB left; with as=30 the stop limit is -10 dB, so -13 dB
      // leaves 3 dB.
      for (const MaskLimit& limit : mask.limits) {
        const double db = ClosedFormDb(file.blocks[b], stages, limit.hz);
        const double margin = limit.pass_band ? options.mask->ap - std::fabs(db - gain)
                                              : gain - options.mask->as - db;
        // A reference, so the update below lands in the band this limit belongs to. The strict
        // comparison keeps the first of equal margins.
        double& worst = limit.pass_band ? pass : stop;
        if (margin < worst) {
          worst = margin;
          (limit.pass_band ? pass_hz : stop_hz) = limit.hz;
        }
      }
      const BlockMaskResult& got = *analysis.blocks[b].mask;
      EXPECT_NEAR(got.pass_band.db, pass, 1e-3) << file.blocks[b].name;
      EXPECT_NEAR(got.stop_band.db, stop, 1e-3) << file.blocks[b].name;
      // The worst point is the same where no other lies within the tolerance.
      EXPECT_NEAR(got.pass_band.worst_hz / pass_hz, 1, 0.13) << file.blocks[b].name;
      // The 0.13 lets the program name a neighbouring judged point, at most a factor 1.122 away.
      EXPECT_NEAR(got.stop_band.worst_hz / stop_hz, 1, 0.13) << file.blocks[b].name;
      // A margin of exactly 0 still meets the mask. The verdicts are compared without tolerance,
      // so a new row should keep its worst margins more than 0.001 dB from 0.
      EXPECT_EQ(got.pass, pass >= 0 && stop >= 0) << file.blocks[b].name;
      failed += !got.pass;
      EXPECT_FALSE(got.yield) << "no trials asked for";
    }
    // Pins one verdict to a known count rather than to another calculation. It is found by the
    // row's exact words, so editing that row silently drops this check.
    if (c.words == "fp=500 ap=1 fs=4k as=30") {
      EXPECT_EQ(failed, 1) << "FSV5 peaks past the pass band";
    }
  }
}

// Every trial of the same streams solved in full, one after another, and
// judged at every point: what the closed form's lanes must reproduce.
MaskYield TrialByTrial(const BlockModel& model, const JudgedMask& mask,
                       const MonteCarloOptions& options) {
  // The solver and the draws live across all trials: the draws go on along one random stream
  // within a chunk, so trials must be taken in order from 0.
  BlockSolver solver(model, SolveMode::kSections);
  testing::IndependentDraws draws(model, options);
  MaskYield counted;
  for (int trial = 0; trial < options.trials; ++trial) {
    // Drawn before the stability test, so an unstable trial still uses up its random numbers and
    // the next trial stays in step.
    const std::vector<double>& values = draws.Trial(trial);
    // An unstable trial is counted apart and never judged against a band, but it stays in the
    // number of trials the yield is divided by.
    if (!solver.Stable(values, options.w_scale)) {
      ++counted.unstable;
      continue;
    }
    bool pass = true, stop = true;
    // No early exit at the first miss: both bands need their own verdict to tell the four outcomes
    // below apart.
    for (const MaskLimit& limit : mask.limits) {
      EXPECT_TRUE(solver.Solve(Complex(0, kTwoPi * limit.hz), values, true));
      const double db = 20 * std::log10(std::abs(solver.gain()));
      // Only a gain strictly outside fails, which agrees with a margin of 0 passing.
      if (db < limit.low_db || db > limit.high_db) (limit.pass_band ? pass : stop) = false;
    }
    // Exactly one of these four goes up for each stable trial, so together with the unstable ones
    // they add up to options.trials.
    counted.passed += pass && stop;
    counted.failed_pass_band_only += !pass && stop;
    counted.failed_stop_band_only += pass && !stop;
    counted.failed_both += !pass && !stop;
  }
  return counted;
}

// The yield against the mask is the trials' own, trial for trial and band
// for band: the closed form's base and AVX2 code, a block the nodal solver
// takes (a source resistance), any number of threads, the run's parts
// bought otherwise, and its variant with 5 % capacitors.
TEST(MaskYield, CountsTheTrialsOneByOne) {
  struct Case {
    testing::DesignRequest design;
    std::size_t block;
    std::string words;
    double source_ohms = 0;
    // Below 0 leaves each capacitor the tolerance of its tag; 0 or more replaces it in a tagged
    // block.
    double capacitors = -1;
    Distribution distribution = Distribution::kUniform;
  };
  for (const Case& c :
       {Case{{'L', 2, 10, 1000}, 1, "fp=500 ap=1 fs=4k as=30"},
        Case{{'L', 4, 10, 1000}, 2, "fp=700 ap=0.2 fs=2k as=40"},
        Case{{'H', 3, 2.5, 1000}, 2, "fp=2k ap=0.1 fs=500 as=35", 0, 0.05, Distribution::kNormal},
        Case{{'L', 2, 10, 1000}, 2, "fp=600 ap=0.3 fs=3k as=29", 600}}) {
    SCOPED_TRACE(c.words);
    const CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(c.design), "y.ckt");
    const BlockModel model = BuildBlockModel(file.blocks[c.block], file.name, {c.source_ohms, 0});
    const JudgedMask mask = JudgeMask(ParseMaskWords("--mask", c.words),
                                      20 * std::log10(c.design.gain), false, DesignersSweep());
    MonteCarloOptions options;
    // The yield check below divides by 1001.0, so the two must change together.
    options.trials = 1001;  // not a whole number of lanes or chunks
    options.seed = 11;
    options.w_scale = kTwoPi * c.design.fc;
    options.capacitor_tolerance = c.capacitors;
    options.distribution = c.distribution;
    // Counted once for all the runs below, as neither the draws nor the count read the threads or
    // base_code settings.
    const MaskYield counted = TrialByTrial(model, mask, options);
    const int failing =
        counted.failed_pass_band_only + counted.failed_stop_band_only + counted.failed_both;
    // Without failing and passing trials in some number, the equal counts below would prove
    // little.
    EXPECT_GT(failing, 20) << "a mask some trials miss";
    EXPECT_GT(counted.passed, 20) << "a mask some trials meet";
    for (int threads : {1, 3})
      for (bool base : {true, false}) {
        // Neither setting may change a count: each chunk draws from a stream picked by the seed
        // and the chunk's number, whichever thread takes it.
        options.threads = threads;
        options.base_code = base;
        const MaskYield got = CountMaskYield(model, mask, options);
        EXPECT_EQ(got.trials, options.trials);
        EXPECT_EQ(got.passed, counted.passed) << threads << " threads, base " << base;
        EXPECT_EQ(got.unstable, counted.unstable);
        EXPECT_EQ(got.failed_pass_band_only, counted.failed_pass_band_only);
        EXPECT_EQ(got.failed_stop_band_only, counted.failed_stop_band_only);
        EXPECT_EQ(got.failed_both, counted.failed_both);
        EXPECT_DOUBLE_EQ(got.yield, counted.passed / 1001.0);
      }
    // Copied after the loop, so it carries the last settings, 3 threads and base_code false. In
    // the row that already has 5 % capacitors the variant equals the run itself.
    MonteCarloOptions five = options;
    five.capacitor_tolerance = 0.05;
    MaskYieldRun run(model, mask.limits, options, &five);
    // One pass of work fills both results, the run's own and the variant's.
    run.Work(nullptr);
    EXPECT_EQ(run.Result().passed, counted.passed);
    // The variant sees the same random numbers, scaled by another tolerance: a capacitor drawn at
    // u = 0.5 becomes 1 + 0.05 * 0.5 = 1.025 times its nominal value.
    EXPECT_EQ(run.VariantResult().passed, TrialByTrial(model, mask, five).passed);
  }
}

// A mask is for the design's kind, and without a stable exact block or a
// header the gain must be given.
TEST(MaskCheck, AMaskOfTheOtherKindIsRefused) {
  const CircuitFile file = ReadCircuit(testing::DesignedCircuitFile({'H', 2, 10, 1000}), "h.ckt");
  AnalysisOptions options;
  // Without trials, so the refusal does not hang on a yield being asked for.
  options.monte_carlo.trials = 0;
  options.mask = ParseMaskWords("--mask", "fp=500 ap=1 fs=4k as=30");
  try {
    Analyze(file, options, nullptr);
    // Reached only if Analyze returns; without it a mask wrongly accepted would pass the test
    // unseen.
    ADD_FAILURE() << "taken";
  } catch (const OptionsError& error) {
    EXPECT_STREQ(error.what(),
                 "--mask: fp=500 Hz below fs=4000 Hz is a low-pass mask, and the design is a "
                 "high-pass (see morvane-sim --help)");
  }
}

}  // namespace
}  // namespace morvane::sim
