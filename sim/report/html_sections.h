// The sections of the page (--html), each one small function that formats
// what the study found: the design, every block's figures and stages, the
// plot and the schematic inline, the STAT check with its yield and spread,
// the parts list. Text from the file is escaped for HTML.
#pragma once

#include <sstream>
#include <string>

#include "sim/read/circuit.h"
#include "sim/study/analysis.h"

namespace morvane::sim {

// The page's contents, as the sections' headings link to them.
struct PageSection {
  const char* id;
  const char* heading;
};

void DesignSection(std::ostringstream& out, const Analysis& analysis);
void BlocksSection(std::ostringstream& out, const Analysis& analysis);
// `svg`: the picture, inline; else `note` says why there is none.
void PictureSection(std::ostringstream& out, const PageSection& section, const std::string& svg,
                    const std::string& caption, const std::string& note);
// Each block's output noise and the parts that carry it.
void NoiseSection(std::ostringstream& out, const Analysis& analysis);
// Each stage's op-amp output at its peak, with a signal its swing and slew
// against the rails and the slew rate; the stop band's floor; the stages
// with real op-amps.
void HeadroomSection(std::ostringstream& out, const Analysis& analysis);
void CheckSection(std::ostringstream& out, const Analysis& analysis);
// The mask as read, where each band was judged, each block's verdict and
// worst margins, each tagged block's yield against it; only with a mask.
void MaskSection(std::ostringstream& out, const Analysis& analysis);
void PartsSection(std::ostringstream& out, const CircuitFile& file);

}  // namespace morvane::sim
