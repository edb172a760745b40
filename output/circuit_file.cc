/*
 * Builds a circuit file as one string in memory: remarks about the filter, a netlist block for
 * each value set, then the frequency sweep and the gain check. Each step appends to the same
 * channel, so the order of the calls is the order of the lines in the file. The block and trace
 * names come from shared format constants, which keeps the remarks, the blocks and the check in
 * agreement.
 */
#include "output/circuit_file.h"

#include <cmath>

#include "format/blocks.h"
#include "format/circuit_sweep.h"
#include "format/keywords.h"
#include "format/number_text.h"
#include "output/block_writer.h"
#include "values/print_item.h"

namespace morvane {

namespace {

void Line(PrintChannel& file, std::string_view text) {
  PrintText(file, text, Separator::kEndOfLine);
}

void Text(PrintChannel& file, std::string_view text) {
  PrintText(file, text, Separator::kAdjacent);
}

// Leaves the line open, as Text does, so a line made of several items has to be closed by Line or
// by an item with kEndOfLine.
void Number(PrintChannel& file, float value) { PrintNumber(file, value, Separator::kAdjacent); }

// Gain in decibels: 20 × ln(G) ÷ ln(10).
float GainInDecibels(float gain) {
  // Worked out in long double and rounded to single once, at the end. A gain of 1 gives 0 and a
  // gain of 10 gives 20; the gain must be above 0 for the logarithm to be finite.
  return static_cast<float>(20 * std::log(static_cast<long double>(gain)) /
                            std::log(static_cast<long double>(10)));
}

void WriteHeader(PrintChannel& file, const FilterSpec& filter) {
  Text(file, "* Butterworth active ");
  Text(file, filter.kind == FilterKind::kLowPass ? "low-pass" : "high-pass");
  Line(file, " filter designed by MORVANE.BAS");
  Line(file, "*");
  Line(file, "* Filter specifications:");
  Text(file, "*    Stages:");
  Number(file, static_cast<float>(filter.stages));
  Text(file, "(order =");
  // Each stage is of second order, so 3 stages make order 6.
  Text(file, format::NumberText(static_cast<float>(2 * filter.stages)));
  Line(file, ")");
  Text(file, "*        Fc:");
  Number(file, filter.fc);
  Line(file, "Hz");
  Text(file, "*      Gain:");
  PrintNumber(file, filter.gain, Separator::kEndOfLine);
  Line(file, "*");
  Line(file, std::string("* Note: Use ") + format::kGainTrace +
                 " as the trace parameter in Report Editor");
  Line(file, "*    to get a proper gain plot with default terminations.");
  Line(file, "*");
}

struct BlockOfKind {
  ValueSetKind kind;
  const char* title;
  const char* name;
};

// The rows stand in the order the blocks take in the file. The exact set has to stay first,
// because the loop over them leaves out the "*" line for that kind alone.
constexpr BlockOfKind kBlocks[] = {
    {ValueSetKind::kExact, "* Circuit with exact resistor values", format::kExactBlock},
    {ValueSetKind::kFivePercent, "* Circuit with standard 5% resistor values",
     format::kFivePercentBlock},
    {ValueSetKind::kOnePercent, "* Circuit with standard 1% resistor values",
     format::kOnePercentBlock},
};

void WriteSweepAndCheck(PrintChannel& file, const FilterSpec& filter) {
  Line(file, format::kFrequencies);
  Line(file, format::SweepLine());
  Text(file, "  ");
  // Fc gets a line of its own beside the sweep; it is also the frequency the check below is made
  // at.
  PrintNumber(file, filter.fc, Separator::kEndOfLine);
  Line(file, format::kEnd);
  Line(file, "*");
  Line(file, format::kStatCheck);
  // The 1 % block is checked; the remark says how to check the other.
  Line(file, std::string("   ") + format::kOnePercentBlock + "  ; " + format::kFivePercentBlock +
                 " to check 5% values, " + format::kOnePercentBlock + " to check 1% values");
  // A Butterworth response is about 3 dB down at Fc, so limits 4 and 2 dB under the passband gain
  // enclose it: a gain of 10 is 20 dB, the limits are 16 and 18, and the expected level is about
  // 17.
  const long double gdb = GainInDecibels(filter.gain);
  Text(file, "   F =");
  Number(file, filter.fc);
  Text(file, std::string(format::kGainTrace) + "=");
  Text(file, format::NumberText(static_cast<float>(gdb - 4)));
  Text(file, "dB,");
  Text(file, format::NumberText(static_cast<float>(gdb - 2)));
  Line(file, "dB");
  Line(file, format::kEnd);
}

}  // namespace

std::string RenderCircuitFile(const FilterSpec& filter, const DesignValues& design_values,
                              const format::Series& e24, const format::Series& e96) {
  TextFileChannel file;
  WriteHeader(file, filter);
  for (const BlockOfKind& block : kBlocks) {
    // The header already ends with a "*" line, so only the later blocks need one before them.
    if (block.kind != ValueSetKind::kExact) Line(file, "*");
    Line(file, block.title);
    WriteBlock(file, BuildValueSet(block.kind, design_values, e24, e96), filter.kind, block.name);
  }
  Line(file, "*");
  WriteSweepAndCheck(file, filter);
  return file.Text();
}

}  // namespace morvane
