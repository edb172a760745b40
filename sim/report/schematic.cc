/*
 * Builds the SVG document and, beside it, the list of text boxes and of the parts drawn. The whole
 * layout is computed first, so a block that cannot be drawn throws before any SVG is written. The
 * title and then each block go through one canvas, which gathers markup and text boxes together
 * until both are handed to the result.
 */
#include "sim/report/schematic.h"

#include <algorithm>

#include "platform/utf8.h"
#include "sim/read/text_util.h"
#include "sim/report/safe_text.h"
#include "sim/report/schematic_labels.h"
#include "sim/report/schematic_layout.h"
#include "sim/report/schematic_symbols.h"

namespace morvane::sim {
namespace {

// Given to the layout as the top of the first block, which keeps the title, with its baseline at
// 30, above it.
constexpr double kTitleHeight = 50;

// The file and what its header says it is, cut to the picture's width.
std::string Title(const CircuitFile& file, double width) {
  const DesignHeader& h = file.header;
  std::string title = PrintableText(file.name);
  if (h.complete())
    title += ": Butterworth " + std::string(h.kind == 'H' ? "high-pass" : "low-pass") + ", " +
             std::to_string(h.stages) + (h.stages == 1 ? " stage" : " stages") + ", Fc " +
             ShortText(h.fc, 7) + " Hz, gain " + ShortText(h.gain, 7);
  // At 16 px, as the plot's title.
  const std::size_t fits = static_cast<std::size_t>((width - 40) / (16.0 / kFontSize * kCharacterWidth));
  // The limit leaves 20 px free at either side and is counted in characters, not bytes. A cut
  // title keeps fits - 1 characters, so that the ellipsis takes the last place.
  if (utf8::CountCharacters(title) <= fits) return title;
  return title.substr(0, utf8::PrefixBytes(title, fits - 1)) + "\xE2\x80\xA6";
}

// SVG paints later elements over earlier ones, so the wires go before the op-amps, source and
// terminal, whose white fill then hides any wire end under them.
void DrawBlock(Canvas& canvas, const BlockDrawing& block) {
  canvas.svg << "<g class=\"block\">\n";
  LabelBlock(canvas, block);
  for (const std::vector<Point>& wire : block.wires) DrawWire(canvas, wire);
  for (const PlacedPart& part : block.parts)
    (part.resistor ? DrawResistor : DrawCapacitor)(canvas, part.from, part.to);
  for (const PlacedOpAmp& opamp : block.opamps) DrawOpAmp(canvas, opamp);
  for (const Point& ground : block.grounds) DrawGround(canvas, ground);
  for (const Point& junction : block.junctions) DrawJunction(canvas, junction);
  DrawSource(canvas, block.source);
  DrawTerminal(canvas, block.output);
  for (const PlacedPart& part : block.parts) LabelPart(canvas, part);
  for (const PlacedOpAmp& opamp : block.opamps) LabelOpAmp(canvas, opamp);
  LabelEnds(canvas, block);
  canvas.svg << "</g>\n";
}

}  // namespace

SchematicPicture DrawSchematic(const CircuitFile& file) {
  const SchematicLayout layout = LayOutSchematic(file, kTitleHeight);
  SchematicPicture picture;
  // With no blocks the layout is only 60 px wide; the minimum still leaves the title room.
  picture.width = std::max(layout.width, 640.0);
  picture.height = layout.height;
  Canvas canvas;
  canvas.svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Fixed(picture.width)
             << "\" height=\"" << Fixed(picture.height) << "\" viewBox=\"0 0 "
             << Fixed(picture.width) << " " << Fixed(picture.height)
             << "\" font-family=\"sans-serif\" font-size=\"" << kFontSize
             << "\" fill=\"#222222\">\n"
             << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  // The title at 16 px: its box is wider than the estimate's 13 px text.
  canvas.svg << "<g font-size=\"16\">\n";
  // Text appends the box, so its index is the size before the call. The reference below is used up
  // before the blocks add texts, which could move the vector's storage.
  const std::size_t before = canvas.texts.size();
  canvas.Text(20, 30, Title(file, picture.width));
  TextBox& box = canvas.texts[before];
  // The left edge stays and the width grows by 16/13: 130 px becomes 160.
  box.right = box.left + (box.right - box.left) * 16 / kFontSize;
  box.top = 30 - 16;
  canvas.svg << "</g>\n";
  for (const BlockDrawing& block : layout.blocks) {
    DrawBlock(canvas, block);
    SchematicPicture::Drawn drawn;
    drawn.title = block.title;
    for (const PlacedPart& part : block.parts) drawn.parts.emplace_back(part.designator, part.value);
    for (const PlacedOpAmp& opamp : block.opamps) drawn.parts.emplace_back(opamp.designator, "");
    picture.blocks.push_back(std::move(drawn));
  }
  canvas.svg << "</svg>\n";
  picture.svg = canvas.svg.str();
  picture.texts = std::move(canvas.texts);
  return picture;
}

std::string SchematicSvg(const CircuitFile& file) { return DrawSchematic(file).svg; }

}  // namespace morvane::sim
