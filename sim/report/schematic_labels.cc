#include "sim/report/schematic_labels.h"

namespace morvane::sim {
namespace {

// From one label line's baseline to the next: the boxes of 13 px text, from
// a whole size above the baseline to 0.3 of it below, clear of each other.
constexpr double kLineGap = 17;

}  // namespace

void LabelPart(Canvas& canvas, const PlacedPart& part) {
  const double mx = (part.from.x + part.to.x) / 2, my = (part.from.y + part.to.y) / 2;
  switch (part.side) {
    case PlacedPart::Side::kAbove:
      // Clear of a capacitor's plates, 12 px either side of its line.
      canvas.Text(mx, my - 34, part.designator, Canvas::Anchor::kMiddle, " font-weight=\"bold\"");
      canvas.Text(mx, my - 34 + kLineGap, part.value, Canvas::Anchor::kMiddle);
      break;
    case PlacedPart::Side::kBelow:
      canvas.Text(mx, my + 28, part.designator, Canvas::Anchor::kMiddle, " font-weight=\"bold\"");
      canvas.Text(mx, my + 28 + kLineGap, part.value, Canvas::Anchor::kMiddle);
      break;
    case PlacedPart::Side::kLeft:
      canvas.Text(mx - 16, my - 5, part.designator, Canvas::Anchor::kEnd, " font-weight=\"bold\"");
      canvas.Text(mx - 16, my - 5 + kLineGap, part.value, Canvas::Anchor::kEnd);
      break;
  }
}

void LabelOpAmp(Canvas& canvas, const PlacedOpAmp& opamp) {
  const double centre_y = (opamp.plus.y + opamp.minus.y) / 2;
  canvas.Text(opamp.plus.x + 22, centre_y + 5, opamp.designator, Canvas::Anchor::kStart,
              " font-weight=\"bold\"");
  if (!opamp.note.empty())
    // Over the triangle, under the feedback line: no wire runs there.
    canvas.Text((opamp.plus.x + opamp.out.x) / 2, opamp.plus.y - 30, opamp.note,
                Canvas::Anchor::kMiddle, " fill=\"#555555\"");
}

void LabelEnds(Canvas& canvas, const BlockDrawing& block) {
  canvas.Text(block.source.x - 22, block.source.y + 5, "in", Canvas::Anchor::kEnd);
  canvas.Text(block.output.x + 10, block.output.y + 5, "out", Canvas::Anchor::kStart);
}

void LabelBlock(Canvas& canvas, const BlockDrawing& block) {
  canvas.Text(20, block.top + 18, block.title, Canvas::Anchor::kStart, " font-weight=\"bold\"");
}

}  // namespace morvane::sim
