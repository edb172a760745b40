/*
 * Turns the text report into one record per block, and separately tests a block's parts against
 * design rules. The report is read in a single pass: a heading line opens a record, and the yield
 * and test lines after it fill that record until the next heading. The rule check goes through the
 * parts first and the stages second, and stops at the first breach, so its message names one
 * problem even where several exist.
 */
#include "tests/sim/optimize_check.h"

#include <cmath>

#include "format/series.h"
#include "sim/solve/sallen_key.h"

namespace morvane::sim::testing {
namespace {

// The whole number after `label` in `line`, -1 where it is not there.
int NumberAfter(const std::string& line, const std::string& label) {
  const std::size_t at = line.find(label);
  if (at == std::string::npos) return -1;
  const std::size_t start = at + label.size();
  const std::size_t end = line.find_first_not_of("0123456789", start);
  // No digit directly after the label also gives -1, the value that marks a count as absent.
  if (end == start) return -1;
  return std::stoi(line.substr(start, end - start));
}

// The trials passed in "yield ... 96.05 % (9605 of 10000; ...".
int Passed(const std::string& line) { return NumberAfter(line, " % ("); }

}  // namespace

bool ReportedBlock::changed() const {
  return outcome.rfind("re-chosen", 0) == 0 || outcome.rfind("repaired", 0) == 0;
}

std::vector<ReportedBlock> ReportedBlocks(const std::string& report) {
  std::vector<ReportedBlock> blocks;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    // For a last line without a newline this lands one past the end, which stops the loop.
    start = end + 1;
    if (line.rfind("Block ", 0) == 0) {
      ReportedBlock block;
      const std::size_t name_end = line.find_first_of(" :", 6);
      block.name = line.substr(6, name_end - 6);
      const std::size_t colon = line.find("): ");
      block.outcome = colon == std::string::npos ? "" : line.substr(colon + 3);
      blocks.push_back(block);
    } else if (!blocks.empty()) {
      // Lines before the first heading are dropped, since they have no block to belong to.
      if (line.rfind("  yield before ", 0) == 0) blocks.back().before = Passed(line);
      if (line.rfind("  yield after ", 0) == 0) blocks.back().after = Passed(line);
      if (line.rfind("  yield of the choice tested ", 0) == 0) blocks.back().tested = Passed(line);
      if (line.rfind("  paired test: ", 0) == 0) blocks.back().test = line.substr(15);
    }
  }
  return blocks;
}

bool InSeries(double value, const std::string& name) {
  const format::Series series = name == "E12"   ? format::MakeE12()
                                : name == "E24" ? format::MakeE24()
                                                : format::MakeE96();
  // Scales to one digit before the point: 4700 has log10 3.67, so it is divided by 1000 to give
  // 4.7. The 1e-9 keeps a power of ten whose logarithm rounds just below a whole number from
  // becoming 10 instead of 1.
  double mantissa = value / std::pow(10.0, std::floor(std::log10(value) + 1e-9));
  for (int i = 1; i <= series.HighestIndex(); ++i)
    if (std::fabs(mantissa / series(i) - 1) < 1e-6) return true;
  return false;
}

std::string BrokenRule(const Block& block, const PartRules& rules) {
  for (const Part& part : block.parts) {
    const std::string where = " at line " + std::to_string(part.line);
    if (part.kind == PartKind::kResistor) {
      if (!InSeries(part.value, rules.resistor_series))
        return "resistor not " + rules.resistor_series + where;
      if (part.value < rules.r_low * (1 - 1e-9) || part.value > rules.r_high * (1 + 1e-9))
        return "resistor out of range" + where;
    } else if (part.kind == PartKind::kCapacitor) {
      if (!InSeries(part.value, "E12")) return "capacitor not E12" + where;
      if (part.value < rules.c_low * (1 - 1e-9) || part.value > rules.c_high * (1 + 1e-9))
        return "capacitor out of range" + where;
    }
  }
  std::vector<double> values;
  for (const Part& part : block.parts) values.push_back(part.value);
  for (const StageRoles& roles : RecogniseStages(block, "written")) {
    if (roles.unity()) continue;
    const SallenKeyValues v = ValuesOf(roles, values);
    // R3 = 30k and R4 = 15k make 10k; against R1 + R2 = 8k the ratio is 1.25, inside a balance of
    // 1.5, whose lower limit is 0.667.
    const double ratio = v.r3 * v.r4 / (v.r3 + v.r4) / (roles.high_pass ? v.r1 : v.r1 + v.r2);
    if (ratio > rules.balance * (1 + 1e-9) || ratio < 1 / rules.balance * (1 - 1e-9))
      return roles.title + ": R3 || R4 is " + std::to_string(ratio) + " x the + input's";
  }
  return "";
}

}  // namespace morvane::sim::testing
