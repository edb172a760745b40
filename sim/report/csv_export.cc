/*
 * Writes the sweep as one header row and one row per frequency. Header and rows go through the
 * blocks in the same order, so a new column needs its cell at the same place in both, empty or
 * not. analysis.exact must be a valid block index, since the group delay column reads that block.
 */
#include "sim/report/csv_export.h"

#include <sstream>

#include "sim/read/text_util.h"
#include "sim/report/safe_text.h"

namespace morvane::sim {

std::string SweepCsv(const Analysis& analysis) {
  std::ostringstream out;
  out << "frequency_hz";
  for (const BlockResult& block : analysis.blocks)
    out << "," << CsvField(block.name + "_db") << "," << CsvField(block.name + "_deg");
  if (analysis.has_ideal) out << ",ideal_db,ideal_deg";
  out << "," << CsvField(analysis.blocks[analysis.exact].name + "_group_delay_s");
  for (const BlockResult& block : analysis.blocks)
    out << "," << CsvField(block.name + "_noise_v_per_rthz");
  out << "\n";
  for (std::size_t i = 0; i < analysis.frequencies.size(); ++i) {
    out << ExactText(analysis.frequencies[i]);
    for (const BlockResult& block : analysis.blocks) {
      // Two empty cells stand for gain and phase, so the later columns stay in place.
      if (block.unstable)
        out << ",,";
      else
        out << "," << ShortText(block.gain_db[i], 10) << "," << ShortText(block.phase_deg[i], 10);
    }
    if (analysis.has_ideal)
      out << "," << ShortText(analysis.ideal_db[i], 10) << ","
          << ShortText(analysis.ideal_phase_deg[i], 10);
    const BlockResult& exact = analysis.blocks[analysis.exact];
    out << ",";
    // The delay list may be shorter than the sweep.
    if (!exact.unstable && i < exact.group_delay_s.size()) out << ShortText(exact.group_delay_s[i], 8);
    for (const BlockResult& block : analysis.blocks) {
      out << ",";
      if (block.noise && i < block.noise->density_v_per_rthz.size())
        out << ShortText(block.noise->density_v_per_rthz[i], 10);
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace morvane::sim
