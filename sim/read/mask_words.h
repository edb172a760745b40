// A requirement as an engineer states it, read from the words of --mask and
// --plan: the pass-band edge fp with the deviation ap allowed there, the
// stop-band edge fs with the least attenuation as, and optionally the gain
// the pass band is held to.
//
//   fp=800 ap=0.5 fs=5k as=40          a low-pass mask (fp below fs)
//   fp=5k ap=1 fs=800 as=40 gain=10x   a high-pass one, 10 V/V (20 dB)
#pragma once

#include <string>

namespace morvane::sim {

struct MaskRequirement {
  double fp = 0, ap = 0;  // Hz; dB, the largest deviation from the gain in the pass band
  double fs = 0, as = 0;  // Hz; dB, the least attenuation below the gain in the stop band
  bool has_gain = false;
  double gain_db = 0;  // the pass band's gain, when given (gain=G in dB, gain=Gx in V/V)
  bool low_pass() const { return fp < fs; }
};

// Reads `text` for `option` ("--mask" or "--plan"): the words fp, ap, fs,
// as and gain as word=value separated by blanks, in any order, each once,
// fp, ap, fs and as needed; values as a circuit file writes them (5k,
// 4k7), frequencies with Hz and decibels with dB if one likes. Throws
// OptionsError, "option: what is wrong".
MaskRequirement ParseMaskWords(const std::string& option, const std::string& text);

}  // namespace morvane::sim
