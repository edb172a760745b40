// The words the text report and the page both give the trials and the mask
// in: what the trials assume of the parts, a yield, the mask as read, where
// it was judged, a margin. One wording, so the page shows the report's
// figures as the report prints them.
#pragma once

#include <string>
#include <vector>

#include "sim/study/analysis.h"

namespace morvane::sim {

// What the trials assume of a block's parts, for the line that gives their
// yield: "resistors 1 % and capacitors 1 % (as tagged), uniform".
std::string PartsText(const PartsBought& bought);
// "yield 96.05 % (9605 of 10000; 95 % interval 95.65 to 96.41 %), unstable trials: 0"
std::string YieldText(const YieldResult& y);
// "fp=500 Hz ap=1 dB fs=4 kHz as=30 dB"
std::string MaskWords(const MaskRequirement& requirement);
// "(low-pass), gain 19.9999 dB (FILT's pass band)": the kind and the gain the
// bands are held to, and where that gain comes from.
std::string MaskGainText(const Analysis& analysis, const JudgedMask& mask);
// "18.9999 to 20.9999 dB" and "at most -10.0001 dB": the bands' limits.
std::string PassBandLimits(const JudgedMask& mask);
std::string StopBandLimit(const JudgedMask& mask);
// "judged at 87 points from 10 Hz to 500 Hz", and where it lies past the sweep.
std::string JudgedText(const MaskBand& band, const Analysis& analysis);
// "+0.9063 dB at 500 Hz"
std::string MarginText(const BandMargin& margin);
// The failing trials by the band they fail; "" where none fails.
std::string FailingShares(const MaskYield& y);
// "gain at 1000 Hz over these trials: 1 % 15.7 dB, 50 % ..., 99 % ... (9991 stable
// trials; 9 unstable, left out)": the check's gain over the yield's own trials;
// "" where there were none.
std::string StatGainSpreadText(const StatResult& stat);
// "mask yield 55.85 % (5585 of 10000; ...), unstable trials: 0"
std::string MaskYieldText(const MaskYield& y);
// The blocks whose yields are given with 5 % capacitors beside them (their
// capacitors tagged 1 %), the STAT block first, each once.
std::vector<std::string> PrecisionCapacitorBlocks(const Analysis& analysis);

}  // namespace morvane::sim
