#include "sim/read/circuit_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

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

// Every spelling below reads as the value beside it, on a RES or CAP line
// of a file. Where the value is written as a product, the reader must give
// that product to the last bit: it is how the writer's own "4.7nF" has
// always been read (4.7 * 1e-9 is not the double nearest 4.7e-9).
struct Spelling {
  const char* part;  // "RES" or "CAP"
  const char* written;
  double value;
};

TEST(CircuitReader, ReadsValuesAsSpiceUsersWriteThem) {
  ASSERT_NE(4.7 * 1e-9, 4.7e-9);  // the fixture below would not tell them apart otherwise
  const Spelling spellings[] = {
      // What morvane writes, read as it always was.
      {"CAP", "4.7nF", 4.7 * 1e-9},
      {"CAP", "0.01uF", 0.01 * 1e-6},
      {"CAP", "4700pF", 4700 * 1e-12},
      {"RES", "18034.5", 18034.5},
      {"RES", "1.23457E+06", 1.23457e6},
      // Suffixes, any case, with or without the unit, a blank before either.
      {"CAP", "10n", 10 * 1e-9},
      {"CAP", "2.2u", 2.2 * 1e-6},
      {"CAP",
       "2.2\xC2\xB5"
       "F",
       2.2 * 1e-6},
      {"CAP", "470p", 470 * 1e-12},
      {"CAP", "470P", 470 * 1e-12},
      {"CAP", "22 nF", 22 * 1e-9},
      {"CAP", "22 n", 22 * 1e-9},
      {"CAP", "22nf", 22 * 1e-9},
      {"CAP", "100fF", 100 * 1e-15},
      {"CAP", "100f", 100.0},  // a lone F after a capacitance is farads, not femto
      {"CAP", "2n2", 2.2 * 1e-9},
      {"CAP", "4u7F", 4.7 * 1e-6},
      {"RES", "4.7k", 4.7 * 1e3},
      {"RES", "4.7K", 4.7 * 1e3},
      {"RES", "4k7", 4.7 * 1e3},
      {"RES", "4K7", 4.7 * 1e3},
      {"RES", "10k", 10 * 1e3},
      {"RES", "1MEG", 1e6},
      {"RES", "1meg", 1e6},
      {"RES", "2MEG2", 2.2 * 1e6},
      {"RES", "1.5G", 1.5 * 1e9},
      {"RES", "1T", 1e12},
      {"RES", "1e3k", 1e3 * 1e3},
      {"RES", "100 Ohm", 100},
      {"RES", "10kohms", 10 * 1e3},
      {"RES", "470\xCE\xA9", 470},
      {"RES", "2k \xCE\xA9", 2 * 1e3},
      // M and m are milli, as SPICE reads them (with a warning, tested below).
      {"RES", "500M", 500 * 1e-3},
      {"RES", "500m", 500 * 1e-3},
      {"CAP", "1M", 1e-3},
      {"CAP", "1mF", 1e-3},
      {"RES", "0k5", 0.5 * 1e3},
  };
  for (const Spelling& s : spellings) {
    const std::string key = std::string(s.part) == "RES" ? "R" : "C";
    const std::string text = std::string("BLK\n") + s.part + " 1 2 " + key + "=" + s.written +
                             " #UD 5%#\n" + "RES 2 0 R=1k\nX : 2POR 1 2\nEND\n";
    try {
      CircuitFile file = ReadCircuit(text, "values.ckt");
      EXPECT_EQ(file.blocks[0].parts[0].value, s.value) << s.written;
      EXPECT_DOUBLE_EQ(file.blocks[0].parts[0].tolerance, 0.05) << s.written;
    } catch (const CircuitError& error) {
      ADD_FAILURE() << s.written << ": " << error.located();
    }
  }
}

// A capacitance above 1 mF or a resistance below 1 ohm reads, but is said
// on its line: "C=22" is 22 farads, as SPICE has it, not 22 nF.
TEST(CircuitReader, WarnsOfValuesFarFromAnyFilterPart) {
  const char* const text =
      "BLK\n"
      "CAP 1 2 C=22\n"
      "RES 2 3 R=4M7\n"
      "CAP 3 0 C=1M\n"  // exactly 1 mF: no warning
      "RES 3 4 R=1\n"   // exactly 1 ohm: no warning
      "CAP 4 0 C=4.7m\n"
      "RES 4 5 R=0.5\n"
      "RES 5 0 R=4MEG7\n"   // mega, as meant: no warning
      "CAP 5 0 C=2E+6nF\n"  // written with its unit: no hint about farads
      "OPA 6 7 5 A=1e5 GBW=1MHz CIN=2pF\n"
      "OPA 8 9 7 A=1e5 GBW=1MEGHz\n"  // mega, as meant: no warning
      "X : 2POR 1 5\nEND\n";
  CircuitFile file = ReadCircuit(text, "w.ckt");
  ASSERT_EQ(file.warnings.size(), 6u);
  EXPECT_EQ(file.warnings[4].line, 9);
  EXPECT_EQ(file.warnings[4].message, "C=2E+6nF reads as 0.002 F, above 1 mF");
  EXPECT_EQ(file.warnings[5].line, 10);
  EXPECT_EQ(file.warnings[5].message,
            "GBW=1MHz reads as 0.001 Hz (M is milli: write MEG for mega)");
  EXPECT_EQ(file.blocks[0].parts[8].input_capacitance, 2 * 1e-12);
  EXPECT_EQ(file.blocks[0].parts[9].gain_bandwidth, 1e6);
  EXPECT_EQ(file.warnings[0].line, 2);
  EXPECT_EQ(file.warnings[0].message,
            "C=22 reads as 22 F, above 1 mF (without n, u or p it is in farads)");
  EXPECT_EQ(file.warnings[1].line, 3);
  EXPECT_EQ(file.warnings[1].message,
            "R=4M7 reads as 0.0047 ohm, below 1 ohm (M is milli: write MEG for mega)");
  EXPECT_EQ(file.warnings[2].line, 6);
  EXPECT_EQ(file.warnings[2].message, "C=4.7m reads as 0.0047 F, above 1 mF (M is milli)");
  EXPECT_EQ(file.warnings[3].line, 7);
  EXPECT_EQ(file.warnings[3].message, "R=0.5 reads as 0.5 ohm, below 1 ohm");
  // What the writer writes draws no warning.
  EXPECT_TRUE(ReadCircuit(kSmallFile, "small.ckt").warnings.empty());
}

// An op-amp's values get the warnings of the parts: CIN=5 is 5 F as C=5
// is, and an M meets a gain-bandwidth, a resistance or a gain, where mega
// is what is meant, whatever size the milli reading comes to.
TEST(CircuitReader, WarnsOfAnOpAmpsUnlikelyValuesAndOfMilliWhereMegaIsMeant) {
  const char* const text =
      "BLK\n"
      "OPA 2 3 1 A=1e6 CIN=5\n"
      "OPA 4 5 3 A=1e6 GBW=1000MHz\n"
      "OPA 6 7 5 A=1M R1=2M R2=0\n"
      "RES 1 2 R=1000M\n"
      "OPA 8 9 7 A=1e6 CIN=5p GBW=10MEG R1=1MEG R2=50\n"  // as meant: no warning
      "X : 2POR 1 9\nEND\n";
  const CircuitFile file = ReadCircuit(text, "w.ckt");
  std::vector<std::pair<int, std::string>> warnings;
  for (const ReadWarning& warning : file.warnings) warnings.emplace_back(warning.line, warning.message);
  EXPECT_EQ(warnings,
            (std::vector<std::pair<int, std::string>>{
                {2, "CIN=5 reads as 5 F, above 1 mF (without n, u or p it is in farads)"},
                {3, "GBW=1000MHz reads as 1 Hz (M is milli: write MEG for mega)"},
                {4, "A=1M reads as 0.001 (M is milli: write MEG for mega)"},
                {4, "R1=2M reads as 0.002 ohm (M is milli: write MEG for mega)"},
                {5, "R=1000M reads as 1 ohm (M is milli: write MEG for mega)"}}));
}

// --gbw and --cin stand in only where an OPA line leaves the value out.
TEST(CircuitReader, OpAmpDefaultsFillOnlyWhatTheLineLeavesOut) {
  CircuitFile file = ReadCircuit(
      "BLK\nOPA 2 3 1 A=1e5 GBW=2e6\nOPA 4 5 3 A=1e5 CIN=1e-12\nRES 2 3 R=1\nRES 4 5 R=1\nX : 2POR "
      "1 5\nEND\n",
      "defaults.ckt");
  ApplyOpAmpDefaults(file, 1e6, 7e-12);
  const std::vector<Part>& parts = file.blocks[0].parts;
  EXPECT_EQ(parts[0].gain_bandwidth, 2e6);
  EXPECT_EQ(parts[0].input_capacitance, 7e-12);
  EXPECT_EQ(parts[1].gain_bandwidth, 1e6);
  EXPECT_EQ(parts[1].input_capacitance, 1e-12);
  EXPECT_EQ(parts[2].gain_bandwidth, 0);  // a resistor keeps nothing of it
}

// An op-amp's noise and slew rate, each a part value: EN= in V/sqrt(Hz), IN=
// in A/sqrt(Hz), the corners in Hz, SR= in V/us as data sheets give it; the
// command line's figures fill only what a line leaves out, and --rout only
// an output resistance of 0.
TEST(CircuitReader, OpAmpNoiseSlewAndOutputResistance) {
  CircuitFile file = ReadCircuit(
      "BLK\nOPA 2 3 1 A=1e5 EN=4n IN=0.5p FCE=100Hz FCI=1k SR=0.5V/us R2=75\n"
      "OPA 4 5 3 A=1e5 sr = 13 en=2.9e-9\nOPA 6 7 5 A=1e5 SR=500m\n"
      "RES 2 3 R=1\nRES 4 5 R=1\nRES 6 7 R=1\nX : 2POR 1 7\nEND\n",
      "noise.ckt");
  const std::vector<Part>& parts = file.blocks[0].parts;
  EXPECT_EQ(parts[0].noise_voltage, 4 * 1e-9);
  EXPECT_EQ(parts[0].noise_current, 0.5 * 1e-12);
  EXPECT_EQ(parts[0].noise_voltage_corner, 100);
  EXPECT_EQ(parts[0].noise_current_corner, 1e3);
  EXPECT_EQ(parts[0].slew_rate, 0.5e6);
  EXPECT_EQ(parts[1].slew_rate, 13e6);
  EXPECT_EQ(parts[1].noise_voltage, 2.9e-9);
  EXPECT_EQ(parts[2].slew_rate, 500 * 1e-3 * 1e6);
  EXPECT_TRUE(file.warnings.empty());

  ApplyOpAmpLimits(file, {10e-9, 1e-12, 20e6, 100});
  EXPECT_EQ(parts[0].noise_voltage, 4e-9);
  EXPECT_EQ(parts[0].output_resistance, 75);
  EXPECT_EQ(parts[1].noise_current, 1e-12);
  EXPECT_EQ(parts[1].output_resistance, 100);
  EXPECT_EQ(parts[2].noise_voltage, 10e-9);
  EXPECT_EQ(parts[2].slew_rate, 0.5e6);
  EXPECT_EQ(parts[3].noise_voltage, 0);  // a resistor keeps nothing of it

  // A density no op-amp has is read, and said.
  CircuitFile loud =
      ReadCircuit("BLK\nOPA 2 3 1 A=1e5 EN=4 IN=2n\nRES 2 3 R=1\nX : 2POR 1 3\nEND\n", "l.ckt");
  ASSERT_EQ(loud.warnings.size(), 2u);
  EXPECT_EQ(loud.warnings[0].message,
            "EN=4 reads as 4 V/sqrt(Hz), above 1 uV/sqrt(Hz) (4n is 4 nV/sqrt(Hz))");
  EXPECT_EQ(loud.warnings[1].message,
            "IN=2n reads as 2e-09 A/sqrt(Hz), above 1 nA/sqrt(Hz) (0.5p is 0.5 pA/sqrt(Hz))");
}

// One-part blocks, named B0, B1, ...
std::string ManyBlocks(int count) {
  std::string text;
  for (int b = 0; b < count; ++b)
    text += "BLK\nRES 1 2 R=1\nB" + std::to_string(b) + " : 2POR 1 2\nEND\n";
  return text;
}

// Seconds to read `text`, the quickest of three reads: what the machine does
// beside the test only ever adds to a read.
double ReadingSeconds(const std::string& text, std::size_t blocks) {
  double quickest = INFINITY;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadCircuit(text, "many.ckt").blocks.size(), blocks);
    quickest = std::min(
        quickest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return quickest;
}

// Block names are compared case-insensitively with every earlier block; done
// pair by pair, 40 000 one-part blocks took 41 s before the first error. Four
// times the blocks must take about four times as long, not sixteen: a ratio,
// so that neither the sanitizers nor a loaded machine make it fail.
TEST(CircuitReader, ManyBlocksAreReadInLinearTime) {
  constexpr int kBlocks = 40000;
  const std::string text = ManyBlocks(kBlocks);
  try {
    ReadCircuit(text + "BLK\nRES 1 2 R=1\nb17 : 2POR 1 2\nEND\n", "many.ckt");
    ADD_FAILURE() << "a second block b17 was taken";
  } catch (const CircuitError& error) {
    EXPECT_EQ(error.located(), "many.ckt:" + std::to_string(4 * kBlocks + 3) +
                                   ": second block named b17 (the first opens at line 69)");
  }
  const double quarter = ReadingSeconds(ManyBlocks(kBlocks / 4), kBlocks / 4);
  const double whole = ReadingSeconds(text, kBlocks);
  EXPECT_LT(whole, 8 * quarter) << kBlocks / 4 << " blocks in " << quarter << " s, " << kBlocks
                                << " in " << whole << " s";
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
    const std::string where = c.line > 0 ? "bad.ckt:" + std::to_string(c.line) + ": " : "bad.ckt: ";
    EXPECT_EQ(error.located().rfind(where, 0), 0u) << error.located();
  }
}

#define BLOCK_END "X : 2POR 1 2\nEND\n"
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFile,
    ::testing::Values(
        // An empty file has no line to name; a last line end opens no line.
        BadCase{"", 0, "the file is empty"}, BadCase{"\n \r\n\t\n", 0, "only blank lines"},
        BadCase{"* a comment\n", 1, "no circuit block"},
        BadCase{"* a comment\n\n", 2, "no circuit block"},
        BadCase{"BLK\nRES 1 2 R=1\n", 1, "BLK section without END"},
        BadCase{"BLK\nRES 1 2 R=1\nEND\n", 3, "without its closing line"},
        BadCase{"BLK\nRES 1 2 R=-5\n" BLOCK_END, 2, "greater than 0"},
        BadCase{"BLK\nRES 1 2 R=1x\n" BLOCK_END, 2,
                "unreadable resistance '1x': expected a number with"},
        BadCase{"BLK\nRES 1 2 C=1\n" BLOCK_END, 2, "expects R=value"},
        BadCase{"BLK\nCAP 1 2 C=4.7qF\n" BLOCK_END, 2, "unreadable capacitance '4.7qF'"},
        // Suffix spellings that do not read: a unit of the other kind, two
        // suffixes, a point with the suffix as point, a blank inside the
        // number, a suffix without a number, a value that overflows.
        BadCase{"BLK\nCAP 1 2 C=10nOhm\n" BLOCK_END, 2, "unreadable capacitance '10nOhm'"},
        BadCase{"BLK\nRES 1 2 R=10kF\n" BLOCK_END, 2, "unreadable resistance '10kF'"},
        BadCase{"BLK\nRES 1 2 R=4k7k\n" BLOCK_END, 2, "unreadable resistance '4k7k'"},
        BadCase{"BLK\nRES 1 2 R=4.7k7\n" BLOCK_END, 2, "unreadable resistance '4.7k7'"},
        BadCase{"BLK\nRES 1 2 R=4 k7\n" BLOCK_END, 2, "unreadable resistance '4 k7'"},
        BadCase{"BLK\nCAP 1 2 C=1 2 nF\n" BLOCK_END, 2, "unreadable capacitance '1 2 nF'"},
        BadCase{"BLK\nRES 1 2 R=k\n" BLOCK_END, 2, "unreadable resistance 'k'"},
        BadCase{"BLK\nRES 1 2 R=1mil\n" BLOCK_END, 2, "unreadable resistance '1mil'"},
        BadCase{"BLK\nRES 1 2 R=1e300T\n" BLOCK_END, 2, "unreadable resistance '1e300T'"},
        BadCase{"BLK\nRES 1 2 R=-4k7\n" BLOCK_END, 2, "unreadable resistance '-4k7'"},
        BadCase{"BLK\nRES 1 2 R=-4.7k\n" BLOCK_END, 2, "greater than 0, found -4.7k"},
        BadCase{"BLK\nRES 1 2 R=1e-320f\n" BLOCK_END, 2, "greater than 0, found 1e-320f"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 R2=7x\n" BLOCK_END, 2, "unreadable op-amp value 'R2=7x'"},
        // A mistyped node is named on its own line, not later as a port or
        // node that nothing uses.
        BadCase{"BLK\nRES 4a 12 R=1\nRES 12 0 R=1\nX : 2POR 4 12\nEND\n", 2, "bad node '4a'"},
        BadCase{"BLK\nRES 4 12 R=1\nCAP 12 0- C=1n\nX : 2POR 4 12\nEND\n", 3, "bad node '0-'"},
        BadCase{"BLK\nOPA 1 2 _3 A=1\n" BLOCK_END, 2, "bad node '_3'"},
        BadCase{"BLK\nRES 4 12 R=1\nX : 2POR 4 1.2\nEND\n", 3, "bad node '1.2'"},
        BadCase{"BLK\nRES 1 2 R=1 #UD 5%\n" BLOCK_END, 2, "closing '#'"},
        BadCase{"BLK\nRES 1 2 R=1 #GD 5%#\n" BLOCK_END, 2, "expected #UD p%#"},
        BadCase{"BLK\nRES 1 2 R=1 #UD 150%#\n" BLOCK_END, 2, "below 100"},
        BadCase{"BLK\nRES 1 1 R=1\n" BLOCK_END, 2, "both ends on node 1"},
        BadCase{"BLK\nOPA 1 2 3 R1=0\n" BLOCK_END, 2, "without its gain"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 G=2\n" BLOCK_END, 2, "unknown op-amp value"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 GBW=0\n" BLOCK_END, 2, "GBW must be greater than 0, found 0"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 GBW=fast\n" BLOCK_END, 2,
                "unreadable op-amp gain-bandwidth GBW 'fast'"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 CIN=-2pF\n" BLOCK_END, 2,
                "input capacitance CIN must be greater than 0"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 CIN=2xF\n" BLOCK_END, 2,
                "unreadable op-amp input capacitance CIN '2xF'"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 EN=0\n" BLOCK_END, 2,
                "input voltage noise EN must be greater than 0, found 0"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 IN=quiet\n" BLOCK_END, 2,
                "unreadable op-amp input current noise IN 'quiet'"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 FCE=-3\n" BLOCK_END, 2, "corner FCE must be greater than 0"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 SR=13V/s\n" BLOCK_END, 2,
                "unreadable op-amp slew rate SR '13V/s'"},
        BadCase{"BLK\nOPA 1 2 3 A=1e6 NOISE=1\n" BLOCK_END, 2,
                "expected A=, R1=, R2=, GBW=, CIN=, EN=, IN=, FCE=, FCI= or SR="},
        BadCase{"BLK\nIND 1 2 L=1\n" BLOCK_END, 2, "unknown part 'IND'"},
        BadCase{"BLK\n#UD 5%#\n" BLOCK_END, 2, "unknown part '#UD'"},  // a line that is only a tag
        BadCase{"BLK\nRES 1 2 R=1\nX : 2POR 1\nEND\n", 3, "unreadable closing line"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "BLK\nRES 1 2 R=1\n" BLOCK_END, 7,
                "second block named X"},
        BadCase{"BLK\nRES 1 2 R=1\nBLK\n", 3, "inside the section opened at line 1"},
        BadCase{"END\n", 1, "END outside"}, BadCase{"FILTER\n", 1, "unknown line"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "FREQ\nESTP 100 10 5\nEND\n", 6, "stop frequency"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "FREQ\nESTP 10 100 2.5\nEND\n", 6, "whole number"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "FREQ\nsweep\nEND\n", 6, "unknown line in FREQ"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nNOPE\nF = 1 MVG3= 1dB, 2dB\nEND\n", 6,
                "does not define"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nX\nF = 1 MVG3= 3dB, 2dB\nEND\n", 7,
                "lower gain limit"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nX\nF = 1 gain 3\nEND\n", 7,
                "unreadable check line"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nX\nEND\n", 7, "without a line 'F ="},
        // 2 pi f must stay a finite number: F = 1e308 gave a NaN gain.
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nX\nF = 1e308 MVG3= 1dB, 2dB\nEND\n", 7,
                "check frequency 1e308 Hz lies outside the range morvane-sim solves, 1e-100 Hz to "
                "1e+100 Hz"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "STAT\nX\nF = 1e-101 MVG3= 1dB, 2dB\nEND\n", 7,
                "check frequency 1e-101 Hz lies outside"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "FREQ\nESTP 10 1e101 5\nEND\n", 6,
                "stop frequency 1e101 Hz lies outside"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "FREQ\nESTP 1e-200 10 5\nEND\n", 6,
                "start frequency 1e-200 Hz lies outside"},
        BadCase{"BLK\nRES 1 2 R=1\n" BLOCK_END "FREQ\n100\n2e200\nEND\n", 7,
                "frequency 2e200 Hz lies outside"}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
      return testing::CaseName(std::string(info.param.message) + " line " +
                               std::to_string(info.param.line));
    });

}  // namespace
}  // namespace morvane::sim
