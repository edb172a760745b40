// The step response and the maker's op-amp against ngspice: the export's
// transient of every block of designs written by morvane itself, and a
// single-pole op-amp model given as a subcircuit library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "sim/read/circuit_reader.h"
#include "sim/read/text_util.h"
#include "sim/solve/block_solver.h"
#include "sim/study/analysis.h"
#include "sim/study/step_response.h"
#include "tests/sim/ngspice_tables.h"
#include "tests/sim/tool_path.h"
#include "tests/support/pipe_run.h"

namespace morvane::sim {
namespace {

using testing::NgspiceGains;

using morvane::testing::PipeRun;
using morvane::testing::ReadFileBytes;
using morvane::testing::RunWithInput;
using morvane::testing::TemporaryDirectory;

// The circuit file morvane writes for one design (nearest capacitors).
std::string Designed(char kind, int stages, double gain, double fc) {
  TemporaryDirectory dir;
  std::ostringstream answers;
  answers << kind << "\n"
          << stages << "\n"
          << ShortText(gain, 7) << "\n"
          << ShortText(fc, 7) << "\nN\nC\nfilter\nQ\n";
  PipeRun design = RunWithInput(MORVANE_BINARY, answers.str(), {dir.path()});
  EXPECT_EQ(design.exit_status, 0) << design.err;
  return ReadFileBytes(dir / "FILTER.CKT");
}

// Every table ngspice prints as "Index time v(out_NAME)", by block name in
// capitals: (time, volts) rows.
std::map<std::string, std::vector<std::pair<double, double>>> TransientTables(
    const std::string& output) {
  std::map<std::string, std::vector<std::pair<double, double>>> tables;
  std::vector<std::pair<double, double>>* rows = nullptr;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> words = SplitWords(line);
    if (words.size() >= 3 && words[0] == "Index") {
      const std::string column = Upper(words[2]);
      rows = words[1] == "time" && column.rfind("V(OUT_", 0) == 0
                 ? &tables[column.substr(6, column.size() - 7)]
                 : nullptr;
      continue;
    }
    if (!rows || words.size() < 3 || !ParseNumber(words[0])) continue;
    auto t = ParseNumber(words[1]), v = ParseNumber(words[2]);
    if (t && v) rows->emplace_back(*t, *v);
  }
  return tables;
}

// The export's transient, run by ngspice, against each block's own step
// response at every instant printed after the step's edge: within 0.5 % of
// the step's height.
// Returns the worst difference in parts of the height.
// `check_window`: the netlist's window is the longest of the file's own
// step responses (not so where the file is studied with other op-amps).
double CompareTransient(const std::string& ngspice, const CircuitFile& file,
                        const Surroundings& surroundings, const std::string& netlist_dir,
                        const std::string& netlist, bool check_window = true) {
  PipeRun spice = RunWithInput(ngspice, "", {netlist_dir}, {"-b", netlist});
  EXPECT_EQ(spice.exit_status, 0) << spice.err;
  const auto tables = TransientTables(spice.out);
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  options.surroundings = surroundings;
  const Analysis analysis = Analyze(file, options, nullptr);
  // The window the netlist's transient runs over: "tran STEP STOP 0 MAX".
  const std::string text = ReadFileBytes(netlist);
  const std::size_t tran = text.find("\ntran ");
  EXPECT_NE(tran, std::string::npos);
  if (tran == std::string::npos) return 1;
  const double window = *ParseNumber(SplitWords(text.substr(tran + 1, text.find('\n', tran + 1) - tran - 1))[2]);
  if (check_window) {
    EXPECT_DOUBLE_EQ(window, LongestStepWindow(analysis));
  }
  double worst = 0;
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    const BlockResult& result = analysis.blocks[b];
    if (!result.step.computed) continue;
    const auto found = tables.find(Upper(file.blocks[b].name));
    EXPECT_NE(found, tables.end()) << file.blocks[b].name << "\n" << spice.out.substr(0, 3000);
    if (found == tables.end()) continue;
    const auto& rows = found->second;
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kStepCurveIntervals) + 1);
    const BlockModel model = BuildBlockModel(file.blocks[b], file.name, surroundings);
    bool closed_form = false;
    const std::vector<double> ours =
        StepSamples(model, window / kStepCurveIntervals, kStepCurveIntervals, closed_form);
    // At t = 0 ngspice gives the output at rest, before the input's edge,
    // where morvane-sim gives it just after (a high-pass's jump): the two
    // meet from the first instant after the edge.
    if (rows.empty()) continue;
    EXPECT_NEAR(rows[0].second, 0, 1e-9 * result.step.height);
    for (std::size_t i = 1; i < rows.size() && i < ours.size(); ++i) {
      EXPECT_NEAR(rows[i].first, i * window / kStepCurveIntervals, window * 1e-9);
      const double off = std::fabs(rows[i].second - ours[i]) / result.step.height;
      EXPECT_LE(off, 0.005) << file.blocks[b].name << " at " << rows[i].first << " s: ours "
                            << ours[i] << ", ngspice " << rows[i].second;
      worst = std::max(worst, off);
    }
  }
  return worst;
}

// Both kinds, one to four stages, gains 1 and 10, at 1 kHz and 50 kHz: every
// block's response to the step at every instant the export prints.
TEST(EngineStep, TransientAgreesWithNgspice) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  double worst = 0;
  int designs = 0;
  for (char kind : {'L', 'H'})
    for (int stages = 1; stages <= 4; ++stages)
      for (double gain : {1.0, 10.0})
        for (double fc : {1000.0, 50000.0}) {
          SCOPED_TRACE(std::string(1, kind) + std::to_string(stages) + " gain " +
                       ShortText(gain, 4) + " fc " + ShortText(fc, 6));
          TemporaryDirectory dir;
          const std::string text = Designed(kind, stages, gain, fc);
          std::ofstream(dir / "f.ckt", std::ios::binary) << text;
          PipeRun exported =
              RunWithInput(MORVANE_SIM_BINARY, "", {},
                           {dir / "f.ckt", "--trials", "0", "--spice", dir / "f.cir"});
          ASSERT_EQ(exported.exit_status, 0) << exported.err;
          worst = std::max(worst, CompareTransient(ngspice, ReadCircuit(text, "f.ckt"), {},
                                                   dir.path(), dir / "f.cir"));
          ++designs;
        }
  std::cout << "step responses of " << designs << " designs: worst |morvane-sim - ngspice| "
            << worst * 100 << " % of the step's height\n";
}

// The two-stage G = 10 low-pass at 1 kHz: the exact block's figures against
// ngspice's transient sampled a hundred times more finely.
TEST(EngineStep, TheExactBlocksFiguresAgreeWithNgspice) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  TemporaryDirectory dir;
  const std::string text = Designed('L', 2, 10, 1000);
  std::ofstream(dir / "f.ckt", std::ios::binary) << text;
  PipeRun exported = RunWithInput(MORVANE_SIM_BINARY, "", {},
                                  {dir / "f.ckt", "--trials", "0", "--spice", dir / "f.cir"});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  std::string netlist = ReadFileBytes(dir / "f.cir");
  const std::size_t tran = netlist.find("\ntran ");
  ASSERT_NE(tran, std::string::npos);
  const std::size_t end = netlist.find('\n', tran + 1);
  const std::vector<std::string> words = SplitWords(netlist.substr(tran + 1, end - tran - 1));
  const double window = *ParseNumber(words[2]), dense = window / 20000;
  netlist.replace(tran + 1, end - tran - 1,
                  "tran " + ExactText(dense) + " " + ExactText(window) + " 0 " + ExactText(dense));
  std::ofstream(dir / "dense.cir", std::ios::binary) << netlist;
  PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "dense.cir"});
  ASSERT_EQ(spice.exit_status, 0) << spice.err;
  const auto rows = TransientTables(spice.out).at("FILT");
  ASSERT_EQ(rows.size(), 20001u);

  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  const StepResponse step = Analyze(ReadCircuit(text, "f.ckt"), options, nullptr).blocks[0].step;
  ASSERT_TRUE(step.computed);
  // ngspice's figures by straight lines between its close samples.
  const double final_value = step.final_value, height = step.height;
  double peak = 0;
  for (const auto& [t, v] : rows) peak = std::max(peak, v);
  auto first_reach = [&](double level) -> double {
    for (std::size_t i = 1; i < rows.size(); ++i)
      if (rows[i].second >= level)
        return rows[i - 1].first +
               (level - rows[i - 1].second) / (rows[i].second - rows[i - 1].second) * dense;
    return NAN;
  };
  double settling = 0;
  for (std::size_t i = rows.size(); i-- > 1;)
    if (std::fabs(rows[i - 1].second - final_value) > 0.01 * height) {
      const double a = rows[i - 1].second - final_value, b = rows[i].second - final_value;
      const double edge = a > 0 ? 0.01 * height : -0.01 * height;
      settling = rows[i - 1].first + (edge - a) / (b - a) * dense;
      break;
    }
  const double overshoot = (peak - final_value) / height * 100;
  const double rise = first_reach(0.9 * final_value) - first_reach(0.1 * final_value);
  std::cout << "FILT step: overshoot " << step.overshoot_percent << " % (ngspice " << overshoot
            << "), rise " << step.rise_s << " s (" << rise << "), settling " << step.settling_1pct_s
            << " s (" << settling << ")\n";
  EXPECT_NEAR(step.overshoot_percent, overshoot, 0.01);
  EXPECT_NEAR(step.rise_s / rise, 1, 2e-3);
  EXPECT_NEAR(step.settling_1pct_s / settling, 1, 2e-3);
}

// A single-pole op-amp written as a maker's subcircuit (pins +in -in V+ V-
// out), its gain and pole those --gbw gives the file's op-amps: the export
// with it, run by ngspice, meets morvane-sim's own single-pole model within
// 0.01 dB over the sweep, and its step within 0.5 % of the height.
TEST(EngineStep, AMakersOpAmpModelRunsInNgspice) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  const double gbw = 1e6, a0 = 1e6, tau = 1 / (2 * M_PI * gbw);
  TemporaryDirectory dir;
  std::ofstream(dir / "single pole.lib", std::ios::binary)
      << "* a test op-amp: one pole, flat gain " << ExactText(a0) << "\n"
      << ".SUBCKT SPOLE inp inm vcc vee out\n"
      << "G1 0 p inp inm 1\nRp p 0 " << ExactText(a0) << "\nCp p 0 " << ExactText(tau)
      << "\nE1 out 0 p 0 1\n.ENDS SPOLE\n";
  double worst_db = 0, worst_step = 0;
  for (char kind : {'L', 'H'})
    for (int stages : {1, 3}) {
      SCOPED_TRACE(std::string(1, kind) + std::to_string(stages));
      const std::string text = Designed(kind, stages, 10, 1000);
      std::ofstream(dir / "f.ckt", std::ios::binary) << text;
      PipeRun exported =
          RunWithInput(MORVANE_SIM_BINARY, "", {},
                       {dir / "f.ckt", "--trials", "0", "--spice", dir / "f.cir", "--spice-opamp",
                        dir / "single pole.lib:spole", "--rails", "12"});
      ASSERT_EQ(exported.exit_status, 0) << exported.err;
      const std::string netlist = ReadFileBytes(dir / "f.cir");
      EXPECT_NE(netlist.find(".include \"" + dir / "single pole.lib\"\n"), std::string::npos);
      EXPECT_NE(netlist.find("Vsupply_pos vpos 0 DC 12\nVsupply_neg vneg 0 DC -12\n"),
                std::string::npos);
      EXPECT_EQ(netlist.find("\nE"), std::string::npos) << "a controlled source is left";
      PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "f.cir"});
      ASSERT_EQ(spice.exit_status, 0) << spice.err;
      CircuitFile file = ReadCircuit(text, "f.ckt");
      ApplyOpAmpDefaults(file, gbw, 0);
      for (const Block& block : file.blocks) {
        const BlockModel model = BuildBlockModel(block, file.name);
        BlockSolver solver(model, SolveMode::kSections);
        const auto rows = NgspiceGains(spice.out, block.name);
        ASSERT_GE(rows.size(), 100u) << spice.out.substr(0, 3000);
        for (const auto& [f, db] : rows) {
          ASSERT_TRUE(solver.Solve(Complex(0, 2 * M_PI * f), true));
          const double ours = 20 * std::log10(std::abs(solver.gain()));
          EXPECT_LE(std::fabs(ours - db), 0.01) << block.name << " at " << f << " Hz";
          worst_db = std::max(worst_db, std::fabs(ours - db));
        }
      }
      worst_step =
          std::max(worst_step, CompareTransient(ngspice, file, {}, dir.path(), dir / "f.cir", false));
    }
  std::cout << "maker's op-amp model: worst |morvane-sim - ngspice| " << worst_db
            << " dB over the sweeps, " << worst_step * 100 << " % of the step's height\n";
}

// A hand-written follower after an RC, whose one stage is of first order
// (the capacitor from its output back to the input moves nothing): once
// called UNSTABLE by its stage fit, it is stable for ngspice too, which
// gives the report's gains at the file's frequencies and its step response.
TEST(EngineStep, AFollowerAfterAnRcIsStableForNgspiceToo) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  const std::string text =
      "* hand-written low-pass, LF lines\nblk\n  res 1 2 r = 1e4\n  cap 2 0 c=4.7nF\n"
      "  opa 3 4 2 a=1e5\n  sho 3 4\n  cap 4 1 c=470pF #ud 1.5%#\nlp : 2por 1 4\nend\n"
      "freq\n  100 1000\n  12000\nend\nstat\n  lp\n  f = 1000 mvg3= -6 dB, 0dB\nend\n";
  TemporaryDirectory dir;
  std::ofstream(dir / "f.ckt", std::ios::binary) << text;
  PipeRun exported = RunWithInput(MORVANE_SIM_BINARY, "", {},
                                  {dir / "f.ckt", "--trials", "0", "--spice", dir / "f.cir"});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  const CircuitFile file = ReadCircuit(text, "f.ckt");
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  const Analysis analysis = Analyze(file, options, nullptr);
  const BlockResult& lp = analysis.blocks.at(0);
  ASSERT_FALSE(lp.unstable);
  ASSERT_TRUE(lp.step.computed);
  EXPECT_LE(CompareTransient(ngspice, file, {}, dir.path(), dir / "f.cir"), 0.005);
  // Each single frequency's analysis prints "vdb(out_lp) = -3.63212551469e-01".
  PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "f.cir"});
  ASSERT_EQ(spice.exit_status, 0) << spice.err;
  std::vector<double> gains;
  const std::string key = "vdb(out_lp) = ";
  for (std::size_t at = spice.out.find(key); at != std::string::npos;
       at = spice.out.find(key, at + 1))
    gains.push_back(std::strtod(spice.out.c_str() + at + key.size(), nullptr));
  ASSERT_EQ(gains.size(), lp.extra_db.size()) << spice.out.substr(0, 3000);
  for (std::size_t i = 0; i < gains.size(); ++i) EXPECT_NEAR(gains[i], lp.extra_db[i], 1e-6);
}

}  // namespace
}  // namespace morvane::sim
