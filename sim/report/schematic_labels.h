// The schematic's texts: each part's designator over its value beside its
// symbol, on the side the layout gives it; the op-amp's designator inside
// its triangle and its model's note under it; the terminals' names; the
// block's title. All through the canvas, so every box is known.
#pragma once

#include "sim/report/schematic_layout.h"
#include "sim/report/svg_canvas.h"

namespace morvane::sim {

void LabelPart(Canvas& canvas, const PlacedPart& part);
void LabelOpAmp(Canvas& canvas, const PlacedOpAmp& opamp);
// "in" left of the source, "out" right of the output terminal.
void LabelEnds(Canvas& canvas, const BlockDrawing& block);
void LabelBlock(Canvas& canvas, const BlockDrawing& block);

}  // namespace morvane::sim
