// What the --optimize tests read from its report and its written file: each
// block's outcome and yields, and whether a block's parts keep the rules a
// designer would build by.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"

namespace morvane::sim::testing {

// One tagged block as the text report tells it.
struct ReportedBlock {
  std::string name;
  std::string outcome;   // after "Block NAME (E24, 5 %): ", to the end of the line
  int before = -1;       // trials passed by the file's parts
  int after = -1;        // by the parts written (-1 where the block is kept)
  int tested = -1;       // by the choice tested and not taken
  std::string test;      // the paired test's line, after "paired test: "
  bool changed() const;  // re-chosen or repaired
};

std::vector<ReportedBlock> ReportedBlocks(const std::string& report);

// The rules a re-chosen block's parts keep, "" when they do, else the first
// part or stage that breaks them: resistors of `resistor_series` ("E24" or
// "E96") within [r_low, r_high], capacitors of E12 within [c_low, c_high],
// and every stage with gain R3 || R4 within `balance` of the + input's
// resistance (R1 + R2 low-pass, R1 high-pass).
struct PartRules {
  std::string resistor_series;
  double r_low = 1e3, r_high = 100e3, c_low = 100e-12, c_high = 1e-6, balance = 1.5;
};
std::string BrokenRule(const Block& block, const PartRules& rules);

// True when the mantissa of value is an entry of the series, checked against
// the designer's own tables.
bool InSeries(double value, const std::string& series);

}  // namespace morvane::sim::testing
