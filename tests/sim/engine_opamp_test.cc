// The noise of designs written by morvane, against ngspice's noise analysis
// of the netlist morvane-sim exports: resistors alone, op-amp en and in with
// and without 1/f corners, with poles, input capacitance, output
// resistance, source and load, at three temperatures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sim/read/circuit_reader.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"
#include "sim/solve/block_solver.h"
#include "sim/study/analysis.h"
#include "sim/study/block_noise.h"
#include "sim/study/gbw_need.h"
#include "tests/sim/output_checks.h"
#include "tests/sim/tool_path.h"
#include "tests/support/pipe_run.h"

namespace morvane::sim {
namespace {

using morvane::testing::PipeRun;
using morvane::testing::ReadFileBytes;
using morvane::testing::RunWithInput;
using morvane::testing::TemporaryDirectory;

struct NoiseCase {
  const char* name;
  const char* answers;      // morvane's dialogue, writing FILTER.CKT
  const char* opamp_extra;  // added to every OPA line of the file
  double kelvin;
  double gbw, cin, en, in, rout;
  Surroundings around;
};

// The rows "index frequency density" of each block's table onoise_NAME.
std::map<std::string, std::vector<std::pair<double, double>>> NgspiceNoise(
    const std::string& output) {
  std::map<std::string, std::vector<std::pair<double, double>>> tables;
  std::istringstream lines(output);
  std::string line, block;
  while (std::getline(lines, line)) {
    std::vector<std::string> words = SplitWords(line);
    if (words.size() >= 3 && words[0] == "Index") {
      block = Upper(words[2]).rfind("ONOISE_", 0) == 0 ? Upper(words[2]).substr(7) : "";
      continue;
    }
    if (block.empty() || words.size() != 3 || !ParseNumber(words[0])) continue;
    auto f = ParseNumber(words[1]), density = ParseNumber(words[2]);
    if (f && density) tables[block].emplace_back(*f, *density);
  }
  return tables;
}

std::vector<std::string> Arguments(const NoiseCase& c) {
  std::vector<std::string> arguments = {"--temperature", ExactText(c.kelvin)};
  auto add = [&](const char* option, double value) {
    if (value > 0) arguments.insert(arguments.end(), {option, ExactText(value)});
  };
  add("--gbw", c.gbw);
  add("--cin", c.cin);
  add("--en", c.en);
  add("--in", c.in);
  add("--rout", c.rout);
  add("--source-ohms", c.around.source_ohms);
  add("--load-ohms", c.around.load_ohms);
  return arguments;
}

// Our density at hz for the file as the program reads it with these options.
double OurDensity(const BlockModel& model, double kelvin, double hz) {
  BlockSolver solver(model, SolveMode::kSections);
  NoiseSources sources(model, kelvin);
  std::vector<double> power;
  EXPECT_TRUE(solver.Solve(Complex(0, 2 * M_PI * hz), true));
  EXPECT_TRUE(sources.Densities(solver, hz, model.nominal, power));
  double total = 0;
  for (double p : power) total += p;
  return std::sqrt(total);
}

TEST(EngineNoise, DensityAgreesWithNgspiceNoiseAnalysis) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  const NoiseCase cases[] = {
      {"two-stage G=10 low-pass, EN=10n IN=1p", "L\n2\n10\n1000\nN\nC\nfilter\nQ\n",
       " EN=10n IN=1p", 300, 0, 0, 0, 0, 0, {}},
      {"the same, resistors only", "L\n2\n10\n1000\nN\nC\nfilter\nQ\n", "", 300, 0, 0, 0, 0, 0, {}},
      {"four-stage unity high-pass, --en --in at 350 K", "H\n4\n1\n1000\nN\nC\nfilter\nQ\n", "",
       350, 0, 0, 4e-9, 0.5e-12, 0, {}},
      {"one-stage low-pass, corners, pole, CIN, R2, source, load at 77 K",
       "L\n1\n1\n1000\nN\nC\nfilter\nQ\n", " EN=10n IN=2p FCE=200 FCI=3k", 77, 1e6, 5e-12, 0, 0, 100,
       {600, 2000}},
      {"two-stage G=10 high-pass at 50 Hz, corners and a slow op-amp",
       "H\n2\n10\n50\nN\nC\nfilter\nQ\n", " EN=20n FCE=1k IN=0.1p FCI=30", 300, 3e4, 0, 0, 0, 0,
       {}},
      {"four-stage G=100 low-pass at 50 kHz, pole and output resistance",
       "L\n4\n100\n50000\nN\nC\nfilter\nQ\n", "", 300, 3e6, 0, 2.9e-9, 1.1e-12, 50, {}},
  };
  double worst = 0;
  int points = 0;
  for (const NoiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    PipeRun design = RunWithInput(MORVANE_BINARY, c.answers, {dir.path()});
    ASSERT_EQ(design.exit_status, 0) << design.err;
    std::string text = ReadFileBytes(dir / "FILTER.CKT");
    // R2= is on OPA lines only.
    const std::string extra = c.opamp_extra;
    for (std::size_t at = text.find("R2=0"); at != std::string::npos; at = text.find("R2=0", at + 1))
      text.insert(at + 4, extra);
    {
      std::ofstream file(dir / "noisy.ckt", std::ios::binary);
      file << text;
    }
    std::vector<std::string> arguments = Arguments(c);
    arguments.insert(arguments.begin(), {dir / "noisy.ckt", "--trials", "0", "--spice",
                                         dir / "f.cir", "--csv", dir / "f.csv"});
    PipeRun exported = RunWithInput(MORVANE_SIM_BINARY, "", {}, arguments);
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "f.cir"});
    ASSERT_EQ(spice.exit_status, 0) << spice.err;
    const auto tables = NgspiceNoise(spice.out);

    CircuitFile file = ReadCircuit(text, "noisy.ckt");
    ApplyOpAmpDefaults(file, c.gbw, c.cin);
    ApplyOpAmpLimits(file, {c.en, c.in, 0, c.rout});
    std::string problem;
    const auto csv = testing::CsvRecords(ReadFileBytes(dir / "f.csv"), problem);
    ASSERT_EQ(problem, "");
    for (const Block& block : file.blocks) {
      const BlockModel model = BuildBlockModel(block, file.name, c.around);
      const auto rows = tables.find(Upper(block.name));
      ASSERT_NE(rows, tables.end()) << block.name << "\n" << spice.out.substr(0, 3000);
      ASSERT_GE(rows->second.size(), 100u);
      for (const auto& [hz, theirs] : rows->second) {
        const double difference = std::fabs(20 * std::log10(OurDensity(model, c.kelvin, hz) / theirs));
        EXPECT_LE(difference, 0.1) << block.name << " at " << hz << " Hz";
        worst = std::max(worst, difference);
        ++points;
      }
      // The program's own density, in its CSV, is the library's.
      const auto column = std::find(csv.front().begin(), csv.front().end(),
                                    block.name + "_noise_v_per_rthz");
      ASSERT_NE(column, csv.front().end());
      const auto at = static_cast<std::size_t>(column - csv.front().begin());
      for (std::size_t r = 1; r < csv.size(); r += 10) {
        const double hz = *ParseNumber(csv[r][0]);
        EXPECT_NEAR(*ParseNumber(csv[r][at]) / OurDensity(model, c.kelvin, hz), 1, 1e-9)
            << block.name << " at " << hz << " Hz";
      }
    }
  }
  std::cout << "noise: points compared " << points << ", worst |morvane-sim - ngspice| " << worst
            << " dB\n";
}

std::string Designed(const std::string& answers, const TemporaryDirectory& dir,
                     const std::string& file) {
  PipeRun design = RunWithInput(MORVANE_BINARY, answers, {dir.path()});
  EXPECT_EQ(design.exit_status, 0) << design.err;
  return ReadFileBytes(dir / file);
}

// The GBW from which every faster op-amp meets 0.1 dB, against a scan of
// 100 points a decade from 100 kHz to 100 GHz: the last GBW of the scan
// that fails lies just below it, and every one above meets the bound. The
// three-stage G = 47 low-pass at 120 kHz, whose FSV5 block's error dips
// within the bound near 12 MHz and comes out again up to 72 MHz, and the
// two-stage G = 10 low-pass at 1 kHz, whose error falls steadily.
TEST(EngineGbwNeed, EveryFasterOpAmpMeetsTheBound) {
  struct Case {
    const char* answers;
    const char* file;
    const char* block;
    int stage;  // -1: the block
  };
  const Case cases[] = {{"L\n3\n47\n120000\nN\nC\nd3\nQ\n", "D3.CKT", "FSV5", -1},
                        {"L\n3\n47\n120000\nN\nC\nd3\nQ\n", "D3.CKT", "FSV5", 0},
                        {"L\n2\n10\n1000\nN\nC\nfilter\nQ\n", "FILTER.CKT", "FILT", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.block + " stage " + std::to_string(c.stage));
    TemporaryDirectory dir;
    const CircuitFile file = ReadCircuit(Designed(c.answers, dir, c.file), c.file);
    const Block& block = *file.find(c.block);
    const BlockModel model = BuildBlockModel(block, file.name);
    const std::vector<double> sweep = AllPoints(file.sweep);
    const GbwNeed need = FindGbwNeed(model, sweep, 0.1);
    const double found = c.stage < 0 ? need.block_hz : need.stage_hz[c.stage];
    ASSERT_TRUE(std::isfinite(found));
    double last_failing = 0;
    for (int i = 0; i <= 600; ++i) {
      const double gbw = 1e5 * std::pow(10.0, i / 100.0);
      if (GbwError(model, sweep, c.stage, gbw) > 0.1) last_failing = gbw;
    }
    EXPECT_GT(found, last_failing);
    EXPECT_LT(found, last_failing * std::pow(10.0, 0.01) * (1 + 1e-9));
    EXPECT_LE(GbwError(model, sweep, c.stage, found), 0.1);
    EXPECT_GT(GbwError(model, sweep, c.stage, found / (1 + 2e-4)), 0.1);
    std::cout << c.file << " " << c.block << " stage " << c.stage << ": GBW needed " << found
              << " Hz\n";
  }
}

// The one-stage unity-gain low-pass at 1 kHz with 100 ohms of output
// resistance behind 1 MHz op-amps: ngspice's response of the export agrees
// up to 100 MHz, where the stop band has come back up, and its lowest point
// on a dense sweep is the floor the report finds.
TEST(EngineStopBandFloor, AgreesWithNgspice) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  TemporaryDirectory dir;
  std::string text = Designed("L\n1\n1\n1000\nN\nC\nfilter\nQ\n", dir, "FILTER.CKT");
  CircuitFile file = ReadCircuit(text, "FILTER.CKT");
  ApplyOpAmpDefaults(file, 1e6, 0);
  ApplyOpAmpLimits(file, {0, 0, 0, 100});
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  const Analysis analysis = Analyze(file, options, nullptr);
  const BlockResult& filt = analysis.blocks[analysis.exact];
  ASSERT_TRUE(filt.stop_band_floor && filt.stop_band_floor->found);
  const StopBandFloor& floor = *filt.stop_band_floor;

  const std::size_t estp = text.find("ESTP 10 20000 100");
  ASSERT_NE(estp, std::string::npos);
  text.replace(estp, 17, "ESTP 10000 1e8 8001");
  {
    std::ofstream wide(dir / "wide.ckt", std::ios::binary);
    wide << text;
  }
  PipeRun exported = RunWithInput(MORVANE_SIM_BINARY, "", {},
                                  {dir / "wide.ckt", "--trials", "0", "--gbw", "1e6", "--rout",
                                   "100", "--spice", dir / "f.cir"});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "f.cir"});
  ASSERT_EQ(spice.exit_status, 0) << spice.err;
  // The rows of the vdb(out_FILT) table: index, frequency, dB, phase.
  std::vector<std::pair<double, double>> rows;
  bool inside = false;
  std::istringstream lines(spice.out);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> words = SplitWords(line);
    if (words.size() >= 3 && words[0] == "Index")
      inside = Upper(words[2]) == "VDB(OUT_FILT)";
    else if (inside && words.size() >= 3 && ParseNumber(words[0]))
      rows.emplace_back(*ParseNumber(words[1]), *ParseNumber(words[2]));
  }
  ASSERT_GE(rows.size(), 8001u);
  const BlockModel model = BuildBlockModel(file.blocks[analysis.exact], file.name);
  BlockSolver solver(model, SolveMode::kSections);
  double worst = 0;
  auto lowest = rows.begin();
  for (auto row = rows.begin(); row != rows.end(); ++row) {
    ASSERT_TRUE(solver.Solve(Complex(0, 2 * M_PI * row->first), true));
    worst = std::max(worst, std::fabs(20 * std::log10(std::abs(solver.gain())) - row->second));
    if (row->second < lowest->second) lowest = row;
  }
  EXPECT_LE(worst, 1e-3);
  // 2000 points a decade: the dense sweep's lowest point is next to the floor.
  EXPECT_NEAR(lowest->first / floor.floor_hz, 1, 2e-3);
  EXPECT_NEAR(lowest->second, floor.floor_db, 1e-4);
  EXPECT_LE(floor.floor_db, lowest->second + 1e-9);
  EXPECT_NEAR(rows.back().second, floor.rise_db, 0.05);
  std::cout << "floor " << floor.floor_db << " dB at " << floor.floor_hz << " Hz; ngspice "
            << lowest->second << " dB at " << lowest->first << " Hz; worst difference " << worst
            << " dB\n";
}

// Each stage's output peak against ngspice's sweep of the op-amp outputs
// inside the exported subcircuit, 20000 points a decade around the corner:
// its highest point lies beside the peak the report refines between the
// file's sweep points.
TEST(EngineHeadroom, StagePeaksAgreeWithNgspice) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  for (const char* answers : {"L\n2\n10\n1000\nN\nC\nfilter\nQ\n", "H\n3\n4\n1000\nN\nC\nfilter\nQ\n"}) {
    SCOPED_TRACE(answers);
    TemporaryDirectory dir;
    std::string text = Designed(answers, dir, "FILTER.CKT");
    const CircuitFile file = ReadCircuit(text, "FILTER.CKT");
    AnalysisOptions options;
    options.monte_carlo.trials = 0;
    const Analysis analysis = Analyze(file, options, nullptr);
    const Block& block = file.blocks[analysis.exact];
    // The stages' op-amp outputs, as the export names them: inside the
    // subcircuit, and the block's output outside it.
    std::vector<std::string> outputs;
    for (const Part& part : block.parts)
      if (part.kind == PartKind::kOpAmp)
        outputs.push_back(part.nodes[1] == block.output ? "out_FILT" : "xfilt.n" + part.nodes[1]);
    ASSERT_EQ(outputs.size(), analysis.blocks[analysis.exact].stages.size());

    PipeRun exported = RunWithInput(MORVANE_SIM_BINARY, "", {},
                                    {dir / "FILTER.CKT", "--trials", "0", "--spice", dir / "f.cir"});
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    std::string netlist = ReadFileBytes(dir / "f.cir");
    std::string prints = "ac dec 20000 200 5000\n";
    for (const std::string& node : outputs) prints += "print frequency vdb(" + node + ")\n";
    const std::size_t quit = netlist.find("quit 0");
    ASSERT_NE(quit, std::string::npos);
    netlist.insert(quit, prints);
    {
      std::ofstream out(dir / "h.cir", std::ios::binary);
      out << netlist;
    }
    PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "h.cir"});
    ASSERT_EQ(spice.exit_status, 0) << spice.err;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      const StageHeadroom& h = analysis.blocks[analysis.exact].stages[k].headroom;
      ASSERT_TRUE(h.known);
      double peak = -INFINITY, peak_hz = 0;
      bool inside = false;
      std::istringstream lines(spice.out);
      for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> words = SplitWords(line);
        if (words.size() >= 3 && words[0] == "Index")
          inside = Upper(words[2]) == Upper("vdb(" + outputs[k] + ")");
        else if (inside && words.size() >= 3 && ParseNumber(words[0]) && *ParseNumber(words[2]) > peak)
          peak = *ParseNumber(words[2]), peak_hz = *ParseNumber(words[1]);
      }
      ASSERT_GT(peak_hz, 0) << outputs[k];
      // Peaks inside the dense sweep: at its ends the report's own sweep decides.
      if (peak_hz <= 200 * 1.01 || peak_hz >= 5000 / 1.01) continue;
      EXPECT_NEAR(h.peak_db, peak, 1e-6) << "stage " << k + 1;
      EXPECT_NEAR(h.peak_hz / peak_hz, 1, 1e-3) << "stage " << k + 1;
    }
  }
}

}  // namespace
}  // namespace morvane::sim
