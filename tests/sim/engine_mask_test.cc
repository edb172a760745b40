// The mask and the plan on files written by morvane itself: each block's
// margins against ngspice's gains at the judged frequencies of the --spice
// export, and a plan's answers given to morvane, its file checked against
// the same mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "sim/read/text_util.h"
#include "tests/sim/tool_path.h"
#include "tests/support/pipe_run.h"

namespace morvane::sim {
namespace {

using morvane::testing::PipeRun;
using morvane::testing::ReadFileBytes;
using morvane::testing::RunWithInput;
using morvane::testing::TemporaryDirectory;

// "\"key\"" followed by `after`.
std::string Quoted(const std::string& key, const char* after) {
  std::string text = "\"";
  text += key;
  text += "\"";
  text += after;
  return text;
}

// The numbers of a JSON array that follows `key` after `from`.
std::vector<double> ArrayAfter(const std::string& json, const std::string& key,
                               std::size_t from = 0) {
  std::vector<double> values;
  std::size_t at = json.find(Quoted(key, ":["), from);
  if (at == std::string::npos) return values;
  std::istringstream in(json.substr(at + key.size() + 4, json.find(']', at) - at - key.size() - 4));
  for (std::string word; std::getline(in, word, ',');) values.push_back(std::stod(word));
  return values;
}

double NumberAfter(const std::string& json, const std::string& key, std::size_t from = 0) {
  const std::size_t at = json.find(Quoted(key, ":"), from);
  if (at == std::string::npos) return NAN;
  return std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

// The netlist's circuits with its control section replaced: one .ac point
// at each frequency, printing every block's gain in dB.
std::string AtFrequencies(const std::string& netlist, const std::vector<double>& hz,
                          const std::vector<std::string>& blocks) {
  std::string text = netlist.substr(0, netlist.find(".control"));
  text += ".control\nset numdgt=12\nset width=400\nset nobreak\n";
  for (double f : hz) {
    text += "ac lin 1 " + ExactText(f) + " " + ExactText(f) + "\nprint frequency";
    for (const std::string& block : blocks) text += " vdb(out_" + block + ")";
    text += "\n";
  }
  return text + "quit 0\n.endc\n.end\n";
}

// Per block, ngspice's gain in dB at each frequency printed, in order: a
// one-point analysis prints "frequency = RE,IM", then "vdb(out_NAME) = DB".
std::map<std::string, std::vector<std::pair<double, double>>> Gains(const std::string& output) {
  std::map<std::string, std::vector<std::pair<double, double>>> gains;
  std::istringstream lines(output);
  double hz = NAN;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> words = SplitWords(line);
    if (words.size() != 3 || words[1] != "=") continue;
    if (words[0] == "frequency") hz = std::strtod(words[2].c_str(), nullptr);
    if (words[0].rfind("vdb(out_", 0) == 0)
      gains[Upper(words[0].substr(8, words[0].size() - 9))].emplace_back(
          hz, std::strtod(words[2].c_str(), nullptr));
  }
  return gains;
}

// Each block's worst margin in each band and its frequency, from ngspice's
// gains at the frequencies the JSON says were judged, as the report gives
// them: to 0.001 dB.
TEST(EngineMask, MarginsAgreeWithNgspiceAtTheJudgedFrequencies) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  struct Case {
    std::string answers, words;
  };
  const std::vector<std::string> blocks = {"FILT", "FSV5", "FSV1"};
  for (const Case& c : {Case{"L\n2\n10\n1000\nN\nC\nm\nQ\n", "fp=500 ap=1 fs=4k as=30"},
                        Case{"H\n3\n2.5\n1000\nN\nC\nm\nQ\n", "fp=2k ap=0.3 fs=400 as=38 gain=8"},
                        Case{"L\n1\n1\n15000\nN\nC\nm\nQ\n", "fp=5k ap=0.5 fs=150k as=30"}}) {
    SCOPED_TRACE(c.answers + c.words);
    TemporaryDirectory dir;
    ASSERT_EQ(RunWithInput(MORVANE_BINARY, c.answers, {dir.path()}).exit_status, 0);
    const PipeRun report = RunWithInput(
        MORVANE_SIM_BINARY, "", {},
        {dir / "M.CKT", "--trials", "0", "--mask", c.words, "--json", "--spice", dir / "m.cir"});
    ASSERT_EQ(report.exit_status, 0) << report.err;
    const std::string& json = report.out;
    const double gain = NumberAfter(json, "gain_db", json.find("\"mask\":{"));
    const double ap = NumberAfter(json, "ap_db"), as = NumberAfter(json, "as_db");
    const std::vector<double> pass_hz =
        ArrayAfter(json, "frequencies_hz", json.find("\"pass_band\""));
    const std::vector<double> stop_hz =
        ArrayAfter(json, "frequencies_hz", json.find("\"stop_band\""));
    ASSERT_GT(pass_hz.size(), 20u);
    ASSERT_GT(stop_hz.size(), 20u);
    std::vector<double> all = pass_hz;
    all.insert(all.end(), stop_hz.begin(), stop_hz.end());
    std::ofstream(dir / "at.cir") << AtFrequencies(ReadFileBytes(dir / "m.cir"), all, blocks);
    const PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "at.cir"});
    ASSERT_EQ(spice.exit_status, 0) << spice.err;
    const auto gains = Gains(spice.out);
    for (const std::string& block : blocks) {
      SCOPED_TRACE(block);
      const std::vector<std::pair<double, double>>& rows = gains.at(block);
      ASSERT_EQ(rows.size(), all.size());
      double pass = INFINITY, stop = INFINITY;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i].first / all[i], 1, 1e-9);
        if (i < pass_hz.size())
          pass = std::min(pass, ap - std::fabs(rows[i].second - gain));
        else
          stop = std::min(stop, gain - as - rows[i].second);
      }
      const std::size_t at = json.find("\"name\":" + Quoted(block, ""));
      const std::size_t mask = json.find("\"mask\":{\"pass\":", at);
      ASSERT_NE(mask, std::string::npos);
      EXPECT_NEAR(NumberAfter(json, "pass_band_margin_db", mask), pass, 1e-3);
      EXPECT_NEAR(NumberAfter(json, "stop_band_margin_db", mask), stop, 1e-3);
      EXPECT_EQ(json.compare(mask + 15, 4, "true") == 0, pass >= 0 && stop >= 0);
    }
  }
}

// Plan, design, check: the plan's answers make morvane write a file whose
// exact block meets the mask with the margins the plan promised for ideal
// parts, to the rounding of the designer's arithmetic; the best four
// stages miss both edges as said.
TEST(EngineMask, APlansAnswersDesignAFileThatMeetsTheMask) {
  for (const char* words : {"fp=800 ap=0.5 fs=5000 as=40 gain=20", "fp=1000 ap=3 fs=2000 as=24",
                            "fp=5k ap=1 fs=1k as=30 gain=6", "fp=1000 ap=1 fs=2000 as=48"}) {
    SCOPED_TRACE(words);
    const PipeRun plan = RunWithInput(MORVANE_SIM_BINARY, "", {}, {"--plan", words, "--json"});
    ASSERT_EQ(plan.exit_status, 0) << plan.err;
    const std::size_t at = plan.out.find("\"answers\":\"");
    ASSERT_NE(at, std::string::npos);
    // The JSON string's escaped line ends (\u000a) are the dialogue's.
    const std::string escaped = plan.out.substr(at + 11, plan.out.find('"', at + 11) - at - 11);
    std::string answers;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      const bool line_end = escaped.compare(i, 6, "\\u000a") == 0;
      answers += line_end ? '\n' : escaped[i];
      if (line_end) i += 5;
    }
    TemporaryDirectory dir;
    const PipeRun design = RunWithInput(MORVANE_BINARY, answers, {dir.path()});
    ASSERT_EQ(design.exit_status, 0) << design.err;
    const PipeRun check = RunWithInput(
        MORVANE_SIM_BINARY, "", {}, {dir / "PLAN.CKT", "--trials", "0", "--mask", words, "--json"});
    ASSERT_EQ(check.exit_status, 0) << check.err;
    const std::size_t filt =
        check.out.find("\"mask\":{\"pass\":", check.out.find("\"name\":\"FILT\""));
    const std::size_t design_start = plan.out.find("\"design\":{");
    const bool feasible = plan.out.find("\"feasible\":true") != std::string::npos;
    EXPECT_NEAR(NumberAfter(check.out, "pass_band_margin_db", filt),
                NumberAfter(plan.out, "pass_band_margin_db", design_start), 0.02);
    EXPECT_NEAR(NumberAfter(check.out, "stop_band_margin_db", filt),
                NumberAfter(plan.out, "stop_band_margin_db", design_start), 0.02);
    EXPECT_EQ(check.out.compare(filt + 15, 4, "true") == 0, feasible);
  }
}

}  // namespace
}  // namespace morvane::sim
