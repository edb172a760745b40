// A mask as the study judges it over one circuit file: where each band is
// judged (its edge, the sweep's points in it, at least 20 log-spaced points
// a decade, the stop band a decade past its edge even beyond the sweep),
// each block's worst margin in each band, and the yield of a block's trials
// against the whole mask.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "sim/read/mask_words.h"
#include "sim/solve/block_model.h"
#include "sim/study/block_probe.h"
#include "sim/study/parts_bought.h"
#include "sim/trials/mask_yield.h"

namespace morvane::sim {

struct MaskBand {
  double low_hz = 0, high_hz = 0;
  std::vector<double> hz;   // judged, ascending
  bool past_sweep = false;  // judged beyond the sweep's ends
};

struct JudgedMask {
  MaskRequirement requirement;
  double gain_db = 0;       // the gain the bands are held to
  bool gain_given = false;  // gain= said it; else the exact block's pass band
  MaskBand pass, stop;
  std::vector<MaskLimit> limits;  // every judged point, the two edges first
};

// Least points a decade each band is judged at.
inline constexpr int kMaskPointsPerDecade = 20;

// The mask judged over the sweep `sweep_hz` (ascending) about the gain
// gain_db: a low-pass's pass band from the sweep's low end to fp and its
// stop band from fs to the sweep's high end or 10 fs, whichever is higher;
// a high-pass's the mirror (fs / 10).
JudgedMask JudgeMask(const MaskRequirement& requirement, double gain_db, bool gain_given,
                     const std::vector<double>& sweep_hz);

// A band's worst margin: how far inside its limits the gain stays at the
// judged point where it comes nearest, in dB, negative where it lies outside.
struct BandMargin {
  double db = NAN;
  double worst_hz = NAN;
};

struct BlockMaskResult {
  bool pass = false;  // stable, and both margins at or above 0
  BandMargin pass_band, stop_band;
  // For a block with tagged parts: the yield against the whole mask, with
  // what it assumed of the parts and, where its capacitors are tagged 1 %,
  // the same trials with 5 % capacitors.
  std::optional<MaskYield> yield;
  PartsBought parts;
  std::optional<MaskYield> five_percent_capacitors;
};

// The block's nominal margins, by the study's own refined solves; an
// unstable block fails with no margins.
BlockMaskResult NominalMaskCheck(BlockProbe& probe, const JudgedMask& mask, bool unstable);

// The yield of a block against a judged mask, as the report's: for the
// optimizer's objective. `options` carries the trials, seed, threads and
// the parts as bought (--res-tolerance, --cap-tolerance, --distribution,
// --vary); its w_scale should be 2 pi times the circuit's own frequency, for
// the stability test. The designer's blocks take the trial solver's closed
// form, four trials at a time; 10000 trials against 60 points cost about
// two or three times the STAT yield's one frequency.
MaskYield CountMaskYield(const BlockModel& model, const JudgedMask& mask,
                         const MonteCarloOptions& options);

}  // namespace morvane::sim
