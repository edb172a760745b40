/*
 * Puts the whole report together as one HTML text. HtmlPage writes the head with the style sheet
 * inside it, the title and the contents list, then hands one string stream to the section writers
 * in turn, so the order of the calls is the order on the page. The plot and the schematic are made
 * as SVG text first and go in through PictureSection. The contents list and the sections must
 * agree on ids, on order and on whether there is a mask.
 */
#include "sim/report/html_page.h"

#include <sstream>
#include <string_view>

#include "sim/read/errors.h"
#include "sim/read/text_util.h"
#include "sim/report/html_sections.h"
#include "sim/report/safe_text.h"
#include "sim/report/schematic.h"
#include "sim/report/svg_plot.h"

namespace morvane::sim {
namespace {

// The ids are the link targets of the contents list. PictureSection takes its id and heading from
// here, but the other section writers pass their own literals to Heading, so a change to an id or
// a heading has to be made in html_sections.cc as well or the link leads nowhere.
constexpr PageSection kDesign{"design", "Design"}, kBlocks{"blocks", "Blocks"},
    kPlot{"plot", "Plot"}, kSchematic{"schematic", "Schematic"}, kNoise{"noise", "Noise"},
    kHeadroom{"headroom", "Headroom"}, kCheck{"check", "STAT check"}, kMask{"mask", "Mask"},
    kParts{"parts", "Parts list"};

// Screen: one column a laptop reads, tables of figures in tabular digits,
// pictures as wide as the column. Print: A4, no contents list, no table
// or picture cut across pages.
constexpr const char* kStyle = R"(
:root { color-scheme: light; }
body { font: 15px/1.45 system-ui, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; color: #222;
       background: white; max-width: 1180px; margin: 0 auto; padding: 20px 28px 40px; }
h1 { font-size: 1.55em; margin: 0.2em 0; }
h2 { font-size: 1.25em; margin: 1.6em 0 0.5em; padding-bottom: 0.2em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1.05em; margin: 1.2em 0 0.4em; }
header p { margin: 0.2em 0; color: #444; }
nav ol { margin: 0.6em 0; padding-left: 1.4em; columns: 3; }
nav a { color: #1f5fa8; }
table { border-collapse: collapse; margin: 0.4em 0 0.9em; font-variant-numeric: tabular-nums; }
th, td { border: 1px solid #d4d4d4; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #f3f3f3; font-weight: 600; }
td.n { text-align: right; white-space: nowrap; }
table.figures th { width: 16em; }
table.stages td { white-space: nowrap; }
.wide { max-width: 100%; overflow-x: auto; }
.side-by-side { display: flex; flex-wrap: wrap; gap: 0 22px; align-items: flex-start; }
tr.reference td { color: #666; }
.pass { color: #1a7f37; font-weight: bold; }
.fail { color: #c62828; font-weight: bold; }
.note, figcaption { color: #555; font-size: 0.92em; }
figure { margin: 0.8em 0 1.2em; }
figure svg { display: block; width: 100%; height: auto; border: 1px solid #e2e2e2; }
ul.flags { margin: 0.2em 0 1em; }
footer { margin-top: 2.5em; color: #666; font-size: 0.9em; }
@media print {
  @page { size: A4; margin: 14mm; }
  body { max-width: none; padding: 0; font-size: 9.5pt; }
  table { font-size: 8pt; }
  th, td { padding: 2px 4px; }
  table.figures th { width: auto; }
  table.stages { font-size: 7.5pt; }
  table.stages td { white-space: normal; }
  nav { display: none; }
  h2 { break-after: avoid; }
  table, figure, article h3 { break-inside: avoid; }
  .wide { overflow: visible; }
  figure svg { border: none; }
  a { color: inherit; text-decoration: none; }
}
)";

// Gives plain text, not yet escaped. Without a complete header the file name stands alone, because
// kind, stages, Fc and gain are then not all known.
std::string Title(const Analysis& analysis) {
  const DesignHeader& h = analysis.header;
  std::string text = analysis.file;
  if (h.complete())
    text += ": Butterworth " + std::string(h.kind == 'H' ? "high-pass" : "low-pass") + ", " +
            std::to_string(h.stages) + (h.stages == 1 ? " stage" : " stages") + ", Fc " +
            ShortText(h.fc, 7) + " Hz, gain " + ShortText(h.gain, 7);
  return text;
}

// Lists the sections in the order HtmlPage writes them. The mask entry is left out without a mask,
// as its section is; the STAT check stays in, since CheckSection writes its heading even when
// there is nothing to check.
void Contents(std::ostringstream& out, bool mask) {
  out << "<nav><ol>\n";
  for (const PageSection& section :
       {kDesign, kBlocks, kPlot, kSchematic, kNoise, kHeadroom, kCheck, kMask, kParts})
    if (mask || std::string_view(section.id) != kMask.id)
      out << "<li><a href=\"#" << section.id << "\">" << section.heading << "</a></li>\n";
  out << "</ol></nav>\n";
}

// The schematic, or why the file's blocks are not drawn.
std::string SchematicOrNote(const CircuitFile& file, std::string& note) {
  // A circuit that cannot be drawn costs the page one picture, not the whole report: the reason
  // goes into note and the empty result tells PictureSection to print it. Exceptions of other
  // types pass through to the caller.
  try {
    return SchematicSvg(file);
  } catch (const CircuitError& error) {
    note = "Not drawn: " + error.located();
    return "";
  }
}

}  // namespace

std::string HtmlPage(const Analysis& analysis, const CircuitFile& file,
                     const std::string& program_version) {
  std::ostringstream out;
  // Escaped once here and used twice, in the title element and in the heading; the file name in it
  // may hold characters such as & or <.
  const std::string title = XmlText(Title(analysis));
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
      << "<title>" << title << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n"
      << "<header>\n<h1>" << title << "</h1>\n<p>The report of morvane-sim "
      << XmlText(program_version) << ": every block swept and measured, its step response, the "
      << "STAT check and its Monte Carlo yield"
      << (analysis.mask ? ", the mask and the yield against it" : "") << ".</p>\n</header>\n";
  Contents(out, analysis.mask.has_value());
  DesignSection(out, analysis);
  BlocksSection(out, analysis);
  PictureSection(out, kPlot, GainPlotSvg(analysis),
                 std::string("The pass band in detail with the STAT window and the checked "
                             "block's spread, the full response, the exact block's phase and "
                             "group delay, the output noise density, the step responses, the "
                             "STAT gain's histogram.") +
                     (analysis.mask ? " The mask's forbidden regions are shaded in the pass-band "
                                      "detail and the full response."
                                    : ""),
                 "");
  std::string note;
  // Drawn before the section is written, because this call also fills the note that PictureSection
  // prints in place of an empty picture.
  const std::string schematic = SchematicOrNote(file, note);
  PictureSection(out, kSchematic, schematic,
                 "Every part with its designator and value; stage n's parts are Rn.1 to Rn.4, "
                 "Cn.1, Cn.2 and its op-amp Un.",
                 note);
  NoiseSection(out, analysis);
  HeadroomSection(out, analysis);
  CheckSection(out, analysis);
  // The same condition as the one given to Contents, so the link and its target appear together.
  if (analysis.mask) MaskSection(out, analysis);
  PartsSection(out, file);
  out << "<footer>Written by morvane-sim " << XmlText(program_version) << " from "
      << XmlText(analysis.file) << ". One file: no script, no style sheet, no picture beside "
      << "it.</footer>\n</body>\n</html>\n";
  return out.str();
}

}  // namespace morvane::sim
