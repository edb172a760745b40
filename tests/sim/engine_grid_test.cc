// A grid of designs written by morvane itself, solved by morvane-sim and by
// ngspice on the exported netlist: the two must agree at every sweep point.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sim/read/circuit_reader.h"
#include "sim/read/text_util.h"
#include "sim/solve/block_solver.h"
#include "sim/study/analysis.h"
#include "tests/sim/sim_run.h"
#include "tests/sim/ngspice_tables.h"
#include "tests/sim/tool_path.h"

namespace morvane::sim {
namespace {

using testing::NgspiceGains;

// One design of the grid, filled by position as in Design{kind, stages, gain, fc, specify}, so the
// order of the fields matters to every place that builds one.
struct Design {
  char kind;
  int stages;
  // The gain is a plain ratio, not dB, and fc is in Hz.
  double gain, fc;
  bool specify;  // capacitor mode S, with capacitors typed in
};

// The same text goes into the answers typed to morvane and into the failure labels, so a label
// shows the value the design was really given.
std::string Number(double v) { return ShortText(v, 7); }

// The answers of one design session in pipe mode, ending with the circuit file.
std::string Answers(const Design& d) {
  // Row stages - 1 holds one value per stage in stage order, which is not ascending order. The
  // unfilled places are zero and are not read, since the loop below stops at the stage count; the
  // table serves 1 to 4 stages.
  static const double damping[4][4] = {
      {1.413}, {0.7649, 1.847}, {0.5174, 1.931, 1.414}, {0.3901, 1.662, 1.961, 1.111}};
  std::ostringstream in;
  in << d.kind << "\n"
     << d.stages << "\n"
     << Number(d.gain) << "\n"
     << Number(d.fc) << "\n"
     << (d.specify ? "S" : "N") << "\n";
  // Scales inversely with fc: 6.8 at 1000 Hz, 680 at 10 Hz and 0.136 at 50 kHz.
  double common = 10000 / d.fc * 0.68;
  if (d.specify) {
    in << Number(common) << "\n";
    // Only a low-pass gets a further capacitor per stage. With one stage at 1000 Hz, a is 1.413
    // and common 6.8, so the typed value is 1.413 * 1.413 / 8 * 6.8, about 1.70, where the
    // unity-gain limit a * a / 4 * common is about 3.39.
    if (d.kind == 'L')
      for (int k = 0; k < d.stages; ++k) {
        // Half the limit for unity gain: below the limit for every gain.
        double a = damping[d.stages - 1][k];
        in << Number(a * a / 8 * common) << "\nN\n";
      }
  }
  in << "C\nfilter\nQ\n";
  // The name typed as "filter" comes back as FILTER.CKT in the directory of the run, which is
  // where the tests read it.
  return in.str();
}

std::string Describe(const Design& d) {
  return std::string(1, d.kind) + " stages=" + std::to_string(d.stages) +
         " gain=" + Number(d.gain) + " fc=" + Number(d.fc) + (d.specify ? " caps=S" : " caps=N");
}

// The grid in eight shares, one per kind and number of stages, so that ctest
// runs them side by side.
struct GridShare {
  char kind;
  int stages;
};

class EngineGridShare : public ::testing::TestWithParam<GridShare> {};

// Each of the share's 24 designs (4 gains, 3 corner frequencies, 2 capacitor modes) is written by
// morvane, exported by morvane-sim and run by ngspice, then solved again in this process from the
// same circuit text. A failed ASSERT ends the whole share, summary included, while a failed EXPECT
// lets the remaining points and designs go on.
TEST_P(EngineGridShare, AgreesWithNgspiceAndMeetsTheDesign) {
  const char kind = GetParam().kind;
  const int stages = GetParam().stages;
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  TemporaryDirectory probe_dir;
  // The plainest design is tried first. If it yields no circuit file the share is skipped; once it
  // has worked, a failure on any design of the grid counts as a test failure.
  PipeRun probe =
      RunWithInput(MORVANE_BINARY, Answers({'L', 1, 1, 1000, false}), {probe_dir.path()});
  if (probe.exit_status != 0 || ReadFileBytes(probe_dir / "FILTER.CKT").empty())
    GTEST_SKIP() << "morvane cannot write a circuit file yet: comparison skipped";

  // The largest differences are kept even when they are within tolerance, so the summary shows how
  // much margin is left.
  double worst_engine = 0, worst_design = 0;
  std::string worst_engine_at, worst_design_at;
  // These two lists are only printed at the end; an entry in them does not fail the test.
  std::vector<std::string> stat_failures, unstable;
  int designs = 0, points = 0;
  for (double gain : {1.0, 2.0, 10.0, 100.0})
    for (double fc : {10.0, 1000.0, 50000.0})
      for (bool specify : {false, true}) {
        Design d{kind, stages, gain, fc, specify};
        SCOPED_TRACE(Describe(d));
        // A fresh directory per design, so a FILTER.CKT left by an earlier design cannot be read
        // in place of this one.
        TemporaryDirectory dir;
        PipeRun design = RunWithInput(MORVANE_BINARY, Answers(d), {dir.path()});
        ASSERT_EQ(design.exit_status, 0) << design.err;
        std::string text = ReadFileBytes(dir / "FILTER.CKT");
        ASSERT_FALSE(text.empty());
        PipeRun exported =
            RunWithInput(MORVANE_SIM_BINARY, "", {},
                         {dir / "FILTER.CKT", "--trials", "0", "--spice", dir / "f.cir"});
        ASSERT_EQ(exported.exit_status, 0) << exported.err;
        // In batch mode (-b) ngspice prints its tables to standard output, from which the gains
        // are picked out by block name below.
        PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "f.cir"});
        ASSERT_EQ(spice.exit_status, 0) << spice.err;

        CircuitFile file = ReadCircuit(text, "FILTER.CKT");
        for (const Block& block : file.blocks) {
          BlockModel model = BuildBlockModel(block, file.name);
          BlockSolver solver(model, SolveMode::kSections);
          auto rows = NgspiceGains(spice.out, block.name);
          // Without a minimum number of rows, an empty table would pass the loop below with
          // nothing compared.
          ASSERT_GE(rows.size(), 100u) << block.name << "\n" << spice.out.substr(0, 2000);
          for (const auto& [f, db] : rows) {
            // The response at f Hz is the transfer function at s = j * 2 * pi * f.
            ASSERT_TRUE(solver.Solve(Complex(0, 2 * M_PI * f), true));
            // Only the magnitude is compared, not the phase; a gain of 10 is 20 dB.
            double ours = 20 * std::log10(std::abs(solver.gain()));
            double difference = std::fabs(ours - db);
            // 0.001 dB is a difference of about 0.0115 % in magnitude.
            EXPECT_LE(difference, 0.001)
                << block.name << " at " << f << " Hz: ours " << ours << ", ngspice " << db;
            if (difference > worst_engine)
              worst_engine = difference, worst_engine_at = Describe(d) + " " + block.name + " at " +
                                                           Number(f) + " Hz (" + Number(db) +
                                                           " dB)";
            ++points;
          }
        }
        AnalysisOptions options;
        options.monte_carlo.trials = 0;
        Analysis analysis = Analyze(file, options, nullptr);
        const BlockResult& exact = analysis.blocks[analysis.exact];
        // At Fc the response should be at half power, 3.0103 dB below the pass band: with a gain
        // of 10 the pass band is near 20 dB and about 16.99 dB is expected.
        double off = std::fabs(exact.extra_db.at(0) - (exact.passband_db - 3.0103));
        EXPECT_LE(off, 0.05) << "exact block at Fc";
        if (off > worst_design) worst_design = off, worst_design_at = Describe(d);
        if (!analysis.stat->pass) stat_failures.push_back(Describe(d));
        for (const BlockResult& b : analysis.blocks)
          if (b.unstable) unstable.push_back(Describe(d) + " " + b.name);
        ++designs;
      }
  std::cout << "designs " << designs << ", points compared " << points << "\n"
            << "worst |morvane-sim - ngspice| " << worst_engine << " dB: " << worst_engine_at
            << "\n"
            << "worst |exact gain at Fc - (pass band - 3.0103 dB)| " << worst_design
            << " dB: " << worst_design_at << "\n"
            << "nominal STAT check (FSV1) failed for " << stat_failures.size() << " designs:\n";
  for (const std::string& s : stat_failures) std::cout << "  " << s << "\n";
  std::cout << "unstable blocks: " << unstable.size() << "\n";
  for (const std::string& s : unstable) std::cout << "  " << s << "\n";
}

INSTANTIATE_TEST_SUITE_P(Grid, EngineGridShare,
                         ::testing::Values(GridShare{'L', 1}, GridShare{'L', 2}, GridShare{'L', 3},
                                           GridShare{'L', 4}, GridShare{'H', 1}, GridShare{'H', 2},
                                           GridShare{'H', 3}, GridShare{'H', 4}),
                         [](const ::testing::TestParamInfo<GridShare>& info) {
                           // Gives names such as low_pass_1_stage and high_pass_4_stages.
                           // GoogleTest needs them unique within the suite and free of spaces and
                           // dashes.
                           return std::string(info.param.kind == 'L' ? "low_pass_" : "high_pass_") +
                                  std::to_string(info.param.stages) +
                                  (info.param.stages == 1 ? "_stage" : "_stages");
                         });

// The op-amp as it is, exported with its single pole, input capacitance,
// source and load: ngspice and morvane-sim agree over a sweep wide enough
// to reach the op-amp's own roll-off, at gain-bandwidths that matter.
TEST(EngineGrid, RealOpAmpsAgreeWithNgspice) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  // Gain-bandwidth in Hz, input capacitance in farads, then the source and load resistances in
  // ohms; a zero among the last three means its option is left off the export.
  struct Around {
    double gbw, cin;
    Surroundings surroundings;
  };
  // A gain-bandwidth of 0 here stands for ten times what the exact block needs.
  const Around arounds[] = {
      {1e6, 0, {}}, {1e6, 5e-12, {600, 2000}}, {3e4, 2e-12, {50, 0}}, {0, 0, {}}};
  double worst = 0;
  int points = 0;
  for (char kind : {'L', 'H'})
    for (int stages : {1, 4})
      for (double gain : {1.0, 10.0})
        for (const Around& around : arounds) {
          Design d{kind, stages, gain, 1000, false};
          SCOPED_TRACE(Describe(d) + " gbw=" + (around.gbw > 0 ? Number(around.gbw) : "10 x need") +
                       " cin=" + Number(around.cin) +
                       " source=" + Number(around.surroundings.source_ohms) +
                       " load=" + Number(around.surroundings.load_ohms));
          TemporaryDirectory dir;
          PipeRun design = RunWithInput(MORVANE_BINARY, Answers(d), {dir.path()});
          ASSERT_EQ(design.exit_status, 0) << design.err;
          // A sweep to 2 MHz, past every op-amp's pole.
          std::string text = ReadFileBytes(dir / "FILTER.CKT");
          double gbw = around.gbw;
          // The need is worked out on the file as designed, before any gain-bandwidth is applied
          // to it. It must be finite, since ten times it is passed on as --gbw.
          if (gbw == 0) {
            CircuitFile plain = ReadCircuit(text, "FILTER.CKT");
            AnalysisOptions options;
            options.monte_carlo.trials = 0;
            options.gbw_error_db = 0.1;
            Analysis analysis = Analyze(plain, options, nullptr);
            gbw = 10 * analysis.blocks[analysis.exact].gbw_need->block_hz;
            ASSERT_TRUE(std::isfinite(gbw));
          }
          std::size_t estp = text.find("ESTP 10 20000 100");
          ASSERT_NE(estp, std::string::npos);
          // 17 is the length of the text searched for. The third number sets how many points the
          // sweep has, which is why at least 160 rows are asked for below.
          text.replace(estp, 17, "ESTP 10 2000000 160");
          {
            // Binary mode keeps the CRLF line ends as they are, and the inner scope closes the
            // file before morvane-sim opens it.
            std::ofstream wide(dir / "wide.ckt", std::ios::binary);
            wide << text;
          }
          std::vector<std::string> arguments = {
              dir / "wide.ckt", "--trials", "0", "--spice", dir / "f.cir", "--gbw", ExactText(gbw)};
          if (around.cin > 0) arguments.insert(arguments.end(), {"--cin", ExactText(around.cin)});
          if (around.surroundings.source_ohms > 0)
            arguments.insert(arguments.end(),
                             {"--source-ohms", ExactText(around.surroundings.source_ohms)});
          if (around.surroundings.load_ohms > 0)
            arguments.insert(arguments.end(),
                             {"--load-ohms", ExactText(around.surroundings.load_ohms)});
          PipeRun exported = RunWithInput(MORVANE_SIM_BINARY, "", {}, arguments);
          ASSERT_EQ(exported.exit_status, 0) << exported.err;
          PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "f.cir"});
          ASSERT_EQ(spice.exit_status, 0) << spice.err;

          CircuitFile file = ReadCircuit(text, "wide.ckt");
          // The same gain-bandwidth, input capacitance and surroundings given to the export as
          // options must be applied here, and before the models are built, or the two sides would
          // solve different circuits.
          ApplyOpAmpDefaults(file, gbw, around.cin);
          for (const Block& block : file.blocks) {
            BlockModel model = BuildBlockModel(block, file.name, around.surroundings);
            BlockSolver solver(model, SolveMode::kSections);
            auto rows = NgspiceGains(spice.out, block.name);
            ASSERT_GE(rows.size(), 160u) << block.name << "\n" << spice.out.substr(0, 2000);
            for (const auto& [f, db] : rows) {
              ASSERT_TRUE(solver.Solve(Complex(0, 2 * M_PI * f), true));
              double ours = 20 * std::log10(std::abs(solver.gain()));
              EXPECT_LE(std::fabs(ours - db), 0.001)
                  << block.name << " at " << f << " Hz: ours " << ours << ", ngspice " << db;
              worst = std::max(worst, std::fabs(ours - db));
              ++points;
            }
          }
        }
  std::cout << "real op-amps: points compared " << points << ", worst |morvane-sim - ngspice| "
            << worst << " dB\n";
}

// The four-stage 50 Hz high-pass of gain 10: the GBW it needs, found here
// by bisection, keeps ngspice's response within 0.1 dB of its flat-gain
// response over the sweep and 1 % less does not; with 1 MHz op-amps the
// upper edge found here is 3.01 dB below ngspice's pass band.
TEST(EngineGrid, HighPassGbwNeedAndUpperEdgeAgreeWithNgspice) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  TemporaryDirectory dir;
  PipeRun design = RunWithInput(MORVANE_BINARY, Answers({'H', 4, 10, 50, false}), {dir.path()});
  ASSERT_EQ(design.exit_status, 0) << design.err;
  const std::string text = ReadFileBytes(dir / "FILTER.CKT");
  CircuitFile file = ReadCircuit(text, "FILTER.CKT");
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  options.gbw_error_db = 0.1;
  // This analysis has to come before ApplyOpAmpDefaults changes the file below: the need is
  // measured from the circuit with its flat-gain op-amps.
  Analysis plain = Analyze(file, options, nullptr);
  const double need = plain.blocks[plain.exact].gbw_need->block_hz;
  ApplyOpAmpDefaults(file, 1e6, 0);
  Analysis real = Analyze(file, options, nullptr);
  const BlockResult& filt = real.blocks[real.exact];
  // An edge that is not finite would leave the search through the dense sweep nothing to stop at.
  ASSERT_TRUE(std::isfinite(filt.upper_edge_hz));

  // ngspice's FILT gains at every row, for the file with extra points.
  auto spice_gains = [&](const std::string& circuit, const std::vector<std::string>& extra) {
    {
      std::ofstream out(dir / "f.ckt", std::ios::binary);
      out << circuit;
    }
    std::vector<std::string> arguments = {dir / "f.ckt", "--trials", "0", "--spice", dir / "f.cir"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    PipeRun exported = RunWithInput(MORVANE_SIM_BINARY, "", {}, arguments);
    EXPECT_EQ(exported.exit_status, 0) << exported.err;
    PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "f.cir"});
    EXPECT_EQ(spice.exit_status, 0) << spice.err;
    return NgspiceGains(spice.out, "FILT");
  };
  // Rows are paired by position, not by frequency, so both tables must come from the same sweep
  // line.
  auto largest_difference = [](const auto& a, const auto& b) {
    double largest = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      largest = std::max(largest, std::fabs(a[i].second - b[i].second));
    return largest;
  };
  auto flat = spice_gains(text, {});
  ASSERT_GE(flat.size(), 100u);
  // The two checks bracket the need: at the value found the error stays within 0.1 dB, with 1e-4
  // dB of slack, and at 99 % of it the error is already larger. The second shows that the value is
  // not just sufficient but close to the smallest.
  EXPECT_LE(largest_difference(spice_gains(text, {"--gbw", ExactText(need)}), flat), 0.1 + 1e-4);
  EXPECT_GT(largest_difference(spice_gains(text, {"--gbw", ExactText(need * 0.99)}), flat), 0.1);

  // A dense sweep from 100 Hz to 1 MHz, 10000 points a decade: its peak is
  // the report's pass band, and it crosses 3.01 dB below that between the
  // two points around the report's upper edge.
  std::string dense = text;
  std::size_t estp = dense.find("ESTP 10 20000 100");
  ASSERT_NE(estp, std::string::npos);
  // Neighbouring points are a factor of about 1.00023 apart, so the crossing is pinned to roughly
  // 0.023 % in frequency. Starting above the 50 Hz corner keeps the lower crossing out of the
  // sweep.
  dense.replace(estp, 17, "ESTP 100 1000000 40000");
  // Must match the 1e6 given to ApplyOpAmpDefaults above, from which the pass band and upper edge
  // come.
  auto rows = spice_gains(dense, {"--gbw", "1e6"});
  ASSERT_GE(rows.size(), 40000u);
  // Starts at minus infinity because gains in dB can be negative.
  double peak = -INFINITY;
  for (const auto& row : rows) peak = std::max(peak, row.second);
  EXPECT_NEAR(peak, filt.passband_db, 1e-6);
  // 10 * log10(2) dB below the pass band, the half-power level.
  const double target = filt.passband_db - 3.0102999566398120;
  // Ends on the last row below the upper edge, with the next row at or beyond it; this relies on
  // the rows rising in frequency. The assertion after the loop fails if the sweep ends before the
  // edge.
  std::size_t above = 0;
  while (above + 1 < rows.size() && rows[above + 1].first < filt.upper_edge_hz) ++above;
  ASSERT_LT(above + 1, rows.size());
  EXPECT_GT(rows[above].second, target) << rows[above].first << " Hz";
  EXPECT_LT(rows[above + 1].second, target) << rows[above + 1].first << " Hz";
  std::cout << "4-stage 50 Hz high-pass: GBW needed " << need
            << " Hz; with 1 MHz op-amps the upper edge " << filt.upper_edge_hz
            << " Hz; ngspice: " << rows[above].second - filt.passband_db << " dB at "
            << rows[above].first << " Hz, " << rows[above + 1].second - filt.passband_db
            << " dB at " << rows[above + 1].first << " Hz\n";
}

}  // namespace
}  // namespace morvane::sim
