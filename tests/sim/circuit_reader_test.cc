#include "sim/read/circuit_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/read/errors.h"
#include "tests/sim/case_name.h"

namespace morvane::sim {
namespace {

const char* const kSmallFile =
    "* Butterworth active low-pass filter designed by MORVANE.BAS\r\n"
    "*    Stages: 1 (order = 2)\r\n"
    "*        Fc: 1000 Hz\r\n"
    "*      Gain: 1 \r\n"
    "BLK\r\n"
    "   * Stage 1 \r\n"
    "   RES 4  12 R=18034.5 #UD 5%#\r\n"
    "   RES 12  13 R=29870.1\r\n"
    "   CAP 13  0 C=4.7nF #UD 1%#\r\n"
    "   OPA 15  14  13 A=1e6 R1=0 R2=0\r\n"
    "   CAP 14  12 C=10nF\r\n"
    "   SHO 15  14 \r\n"
    "FILT : 2POR 4 14 \r\n"
    "END\r\n"
    "FREQ\r\n   ESTP 10 20000 100\r\n   1000 \r\nEND\r\n"
    "STAT\r\n   FILT  ; a remark\r\n   F = 1000 MVG3=-4dB,-2dB\r\nEND\r\n";

TEST(CircuitReader, ReadsWhatTheWriterWrites) {
  CircuitFile file = ReadCircuit(kSmallFile, "small.ckt");
  EXPECT_EQ(file.header.kind, 'L');
  EXPECT_EQ(file.header.stages, 1);
  EXPECT_EQ(file.header.fc, 1000);
  EXPECT_EQ(file.header.gain, 1);
  ASSERT_EQ(file.blocks.size(), 1u);
  const Block& block = file.blocks[0];
  EXPECT_EQ(block.name, "FILT");
  EXPECT_EQ(block.input, "4");
  EXPECT_EQ(block.output, "14");
  ASSERT_EQ(block.parts.size(), 6u);
  EXPECT_EQ(block.parts[0].value, 18034.5);
  EXPECT_DOUBLE_EQ(block.parts[0].tolerance, 0.05);
  EXPECT_DOUBLE_EQ(block.parts[2].value, 4.7e-9);
  EXPECT_DOUBLE_EQ(block.parts[2].tolerance, 0.01);
  EXPECT_EQ(block.parts[3].kind, PartKind::kOpAmp);
  EXPECT_EQ(block.parts[3].nodes, (std::vector<std::string>{"15", "14", "13"}));
  EXPECT_EQ(block.parts[3].value, 1e6);
  EXPECT_EQ(block.parts[5].kind, PartKind::kShort);
  ASSERT_EQ(block.stages.size(), 1u);
  EXPECT_EQ(block.stages[0].line, 6);
  EXPECT_EQ(file.sweep.points, 100);
  EXPECT_EQ(file.sweep.extra, std::vector<double>{1000});
  ASSERT_TRUE(file.stat.has_value());
  EXPECT_EQ(file.stat->block, "FILT");
  ASSERT_EQ(file.stat->windows.size(), 1u);
  EXPECT_EQ(file.stat->windows[0].low_db, -4);
  EXPECT_EQ(file.stat->windows[0].high_db, -2);
}

// What a person editing the file may write reads the same as the writer's form.
TEST(CircuitReader, AcceptsHandEditedForms) {
  const char* const edited =
      "BLK\n"
      "  * a comment inside the block\n"
      "\tres 4 12 r = 18034.5   #ud 5 %#\n"
      "   Res 12 13 R= 29870.1\n"
      "   * another\n"
      "   cap 13 00 C=4700pF   #UD 1%#\n"
      "   opa 15 14 13 a=1e6 gbw = 3e6 cin=5pF\n"
      "   cap 14 12 C=0.01uF\n"
      "   sho 15 14\n"
      "filt: 2por 4 14\n"
      "end\n"
      "* comment between sections\n"
      "freq\n estp 10 20000 100\n 1000\nend\n"
      "stat\n filt\n f=1000 mvg3 = -4 dB , -2 dB\nend";
  CircuitFile file = ReadCircuit(edited, "edited.ckt");
  const Block& block = file.blocks[0];
  EXPECT_EQ(block.name, "filt");
  EXPECT_EQ(block.parts.size(), 6u);
  EXPECT_DOUBLE_EQ(block.parts[0].tolerance, 0.05);
  EXPECT_EQ(block.parts[2].nodes[1], "0");
  EXPECT_DOUBLE_EQ(block.parts[2].value, 4.7e-9);
  EXPECT_DOUBLE_EQ(block.parts[4].value, 1e-8);
  EXPECT_EQ(block.parts[3].output_resistance, 0);
  EXPECT_EQ(block.parts[3].gain_bandwidth, 3e6);
  EXPECT_DOUBLE_EQ(block.parts[3].input_capacitance, 5e-12);
  EXPECT_EQ(file.stat->windows[0].low_db, -4);
  EXPECT_NE(file.find("FILT"), nullptr);
}

// --gbw and --cin stand in only where an OPA line leaves the value out.
TEST(CircuitReader, OpAmpDefaultsFillOnlyWhatTheLineLeavesOut) {
  CircuitFile file = ReadCircuit(
      "BLK\nOPA 2 3 1 A=1e5 GBW=2e6\nOPA 4 5 3 A=1e5 CIN=1e-12\nRES 2 3 R=1\nRES 4 5 R=1\nX : 2POR 1 5\nEND\n",
      "defaults.ckt");
  ApplyOpAmpDefaults(file, 1e6, 7e-12);
  const std::vector<Part>& parts = file.blocks[0].parts;
  EXPECT_EQ(parts[0].gain_bandwidth, 2e6);
  EXPECT_EQ(parts[0].input_capacitance, 7e-12);
  EXPECT_EQ(parts[1].gain_bandwidth, 1e6);
  EXPECT_EQ(parts[1].input_capacitance, 1e-12);
  EXPECT_EQ(parts[2].gain_bandwidth, 0);  // a resistor keeps nothing of it
}

struct BadCase {
  const char* text;
  int line;
  const char* message;  // a part of the message
};

class BadFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFile, NamesTheLineAndTheProblem) {
  const BadCase& c = GetParam();
  try {
    ReadCircuit(c.text, "bad.ckt");
    FAIL() << "accepted: " << c.text;
  } catch (const CircuitError& error) {
    EXPECT_EQ(error.line(), c.line) << error.located();
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.located();
    EXPECT_EQ(error.located().rfind("bad.ckt:" + std::to_string(c.line) + ": ", 0), 0u);
  }
}

#define BLOCK_END "X : 2POR 1 2\nEND\n"
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFile,
    ::testing::Values(
        BadCase{"", 1, "no circuit block"},
        BadCase{"BLK\nRES 1 2 R=1\n", 1, "BLK section without END"},
        BadCase{"BLK\nRES 1 2 R=1\nEND\n", 3, "without its closing line"},
        BadCase{"BLK\nRES 1 2 R=-5\n" BLOCK_END, 2, "greater than 0"},
        BadCase{"BLK\nRES 1 2 R=1k\n" BLOCK_END, 2, "unreadable resistance"},
        BadCase{"BLK\nRES 1 2 C=1\n" BLOCK_END, 2, "expects R=value"},
        BadCase{"BLK\nCAP 1 2 C=4.7mF\n" BLOCK_END, 2, "unreadable capacitance"},
        BadCase{"BLK\nRES 1 2 R=1 #UD 5%\n" BLOCK_END, 2, "closing '#'"},
        BadCase{"BLK\nRES 1 2 R=1 #GD 5%#\n" BLOCK_END, 2, "expected #UD p%#"},
        BadCase{"BLK\nRES 1 2 R=1 #UD 150%#\n" BLOCK_END, 2, "below 100"},
        BadCase{"BLK\nRES 1 1 R=1\n" BLOCK_END, 2, "both ends on node 1"},
        BadCase{"BLK\nOPA 1 2 3 R1=0\n" BLOCK_END, 2, "without its gain"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 G=2\n" BLOCK_END, 2, "unknown op-amp value"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 GBW=0\n" BLOCK_END, 2, "GBW must be greater than 0, found 0"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 GBW=fast\n" BLOCK_END, 2, "unreadable op-amp gain-bandwidth GBW 'fast'"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 CIN=-2pF\n" BLOCK_END, 2, "capacitance must be greater than 0"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 CIN=2mF\n" BLOCK_END, 2, "unreadable capacitance '2m'"},
        BadCase{"BLK\nIND 1 2 L=1\n" BLOCK_END, 2, "unknown part 'IND'"},
        BadCase{"BLK\n#UD 5%#\n" BLOCK_END, 2, "unknown part '#UD'"},  // a line that is only a tag
        BadCase{"BLK\nRES 1 2 R=1\nX : 2POR 1\nEND\n", 3, "unreadable closing line"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "BLK\nRES 1 2 R=1\n" BLOCK_END, 7, "second block named X"},
        BadCase{"BLK\nRES 1 2 R=1\nBLK\n", 3, "inside the section opened at line 1"},
        BadCase{"END\n", 1, "END outside"},
        BadCase{"FILTER\n", 1, "unknown line"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "FREQ\nESTP 100 10 5\nEND\n", 6, "stop frequency"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "FREQ\nESTP 10 100 2.5\nEND\n", 6, "whole number"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "FREQ\nsweep\nEND\n", 6, "unknown line in FREQ"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nNOPE\nF = 1 MVG3= 1dB, 2dB\nEND\n", 6, "does not define"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nX\nF = 1 MVG3= 3dB, 2dB\nEND\n", 7, "lower gain limit"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nX\nF = 1 gain 3\nEND\n", 7, "unreadable check line"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nX\nEND\n", 7, "without a line 'F ="}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
      return testing::CaseName(std::string(info.param.message) + " line " +
                               std::to_string(info.param.line));
    });

}  // namespace
}  // namespace morvane::sim
