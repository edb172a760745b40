/*
 * Groups a circuit file's resistors and capacitors into order lines, finding the preferred-number
 * series each value belongs to and attaching ordering hints. PartsList walks the blocks, and for
 * each one it keeps, LinesOf merges equal parts, sorts the lines and then adds the notes. The
 * exact block takes the same path with a reference flag, which leaves tolerance at 0 and series
 * and notes empty. Nothing is merged across blocks, so a value used in two of them gives two
 * lines.
 */
#include "sim/choose/parts_list.h"

#include <algorithm>
#include <cmath>

#include "format/series.h"
#include "sim/solve/designators.h"

namespace morvane::sim {
namespace {

// What an active filter's capacitors must be: stable and without the
// voltage and ageing drift of high-k ceramics, which would move f0 and Q.
constexpr char kFilterDielectric[] = "C0G/NP0 or film";

// Above this, capacitors at 1 % are not commonly made, and C0G hardly.
constexpr double kLargestCommonCapacitor = 100e-9;

bool InSeries(double value, const format::Series& series) {
  if (!(value > 0)) return false;
  // Scales the value into one decade, 4700 to 4.7. The 1e-9 keeps a power of ten whose logarithm
  // comes out a hair low from scaling to about 10 instead of 1.
  const double mantissa = value / std::pow(10.0, std::floor(std::log10(value) + 1e-9));
  for (int i = 1; i <= series.HighestIndex(); ++i)
    if (std::fabs(mantissa / series(i) - 1) < 1e-6) return true;
  return false;
}

// The series a value belongs to, the block's own first: E24 for 5 %
// resistors, E96 for 1 %, E12 for capacitors; "" for none.
std::string SeriesOf(double value, bool capacitor, double tolerance) {
  const format::Series e12 = format::MakeE12(), e24 = format::MakeE24(), e96 = format::MakeE96();
  const bool one_percent = std::fabs(tolerance - 0.01) < 1e-9;
  const std::pair<const char*, const format::Series*> resistors5[] = {{"E24", &e24}, {"E96", &e96}};
  const std::pair<const char*, const format::Series*> resistors1[] = {{"E96", &e96}, {"E24", &e24}};
  const std::pair<const char*, const format::Series*> capacitors[] = {
      {"E12", &e12}, {"E24", &e24}, {"E96", &e96}};
  // The first match wins, so the order decides: at 1 % a 10k resistor is in both series and
  // reports E96, while 4.7k is not in E96 and falls through to E24.
  auto first = [&](const auto& order) -> std::string {
    for (const auto& [name, series] : order)
      if (InSeries(value, *series)) return name;
    return "";
  };
  if (capacitor) return first(capacitors);
  return one_percent ? first(resistors1) : first(resistors5);
}

std::vector<std::string> NotesOn(const OrderLine& line) {
  std::vector<std::string> notes;
  // A reference line has its series left empty on purpose and would otherwise be noted as not
  // standard.
  if (line.reference) return notes;
  if (line.series.empty()) notes.push_back("not a standard value");
  if (line.capacitor && line.value > kLargestCommonCapacitor * (1 + 1e-9)) {
    if (line.tolerance <= 0.01 + 1e-12)
      notes.push_back("1 % capacitors above 100 nF are not commonly made");
    else
      notes.push_back("above 100 nF: film (C0G/NP0 is rarely made this large)");
  }
  return notes;
}

// The block's resistors and capacitors, one line per distinct value and
// tolerance: resistors first, each kind by value.
std::vector<OrderLine> LinesOf(const Block& block, bool reference) {
  const std::vector<std::string> designators = Designators(block);
  std::vector<OrderLine> lines;
  for (std::size_t p = 0; p < block.parts.size(); ++p) {
    const Part& part = block.parts[p];
    if (part.kind != PartKind::kResistor && part.kind != PartKind::kCapacitor) continue;
    const bool capacitor = part.kind == PartKind::kCapacitor;
    // Values and tolerances are compared exactly, so the same value at 1 % and at 5 % takes two
    // lines.
    auto same = std::find_if(lines.begin(), lines.end(), [&](const OrderLine& line) {
      return line.capacitor == capacitor && line.value == part.value &&
             line.tolerance == part.tolerance;
    });
    if (same == lines.end()) {
      OrderLine line;
      line.block = block.name;
      line.reference = reference;
      line.capacitor = capacitor;
      line.value = part.value;
      line.tolerance = reference ? 0 : part.tolerance;
      line.series = reference ? "" : SeriesOf(part.value, capacitor, part.tolerance);
      line.dielectric = capacitor ? kFilterDielectric : "";
      lines.push_back(line);
      // push_back may move the vector's storage, so the iterator is taken afresh before it is used
      // below.
      same = lines.end() - 1;
    }
    ++same->quantity;
    same->designators.push_back(designators[p].empty() ? PartLabel(part, "") : designators[p]);
    same->lines.push_back(part.line);
  }
  // Stable, so lines of equal kind and value but different tolerance stay in order of first
  // appearance.
  std::stable_sort(lines.begin(), lines.end(), [](const OrderLine& a, const OrderLine& b) {
    return a.capacitor != b.capacitor ? !a.capacitor : a.value < b.value;
  });
  for (OrderLine& line : lines) line.notes = NotesOn(line);
  return lines;
}

// One resistor or capacitor with a positive tolerance is enough; a tolerance on any other kind of
// part does not count.
bool Tagged(const Block& block) {
  for (const Part& part : block.parts)
    if ((part.kind == PartKind::kResistor || part.kind == PartKind::kCapacitor) &&
        part.tolerance > 0)
      return true;
  return false;
}

}  // namespace

std::vector<OrderLine> PartsList(const CircuitFile& file) {
  std::vector<OrderLine> list;
  const std::size_t exact = ExactBlockIndex(file);
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    // The exact block is passed over here even when tagged, so that it is listed once, after the
    // others.
    if (b == exact || !Tagged(file.blocks[b])) continue;
    std::vector<OrderLine> lines = LinesOf(file.blocks[b], false);
    list.insert(list.end(), lines.begin(), lines.end());
  }
  // An index at or past the end means there is no exact block, and the list then has no reference
  // lines.
  if (exact < file.blocks.size()) {
    std::vector<OrderLine> lines = LinesOf(file.blocks[exact], true);
    list.insert(list.end(), lines.begin(), lines.end());
  }
  return list;
}

}  // namespace morvane::sim
