// The schematic's symbols, drawn onto the canvas: a resistor's zigzag and a
// capacitor's plates between their terminals, the op-amp's triangle with its
// + and - inputs, ground, the input source, junction dots, wires and the
// output terminal.
#pragma once

#include <vector>

#include "sim/report/schematic_layout.h"
#include "sim/report/svg_canvas.h"

namespace morvane::sim {

// Each part of the block, its leads to its terminals included.
void DrawResistor(Canvas& canvas, Point from, Point to);
void DrawCapacitor(Canvas& canvas, Point from, Point to);
// The triangle and its input marks; the designator and note inside and
// under it are labels (schematic_labels).
void DrawOpAmp(Canvas& canvas, const PlacedOpAmp& opamp);
void DrawGround(Canvas& canvas, Point at);
void DrawSource(Canvas& canvas, Point centre);
void DrawJunction(Canvas& canvas, Point at);
void DrawTerminal(Canvas& canvas, Point at);
void DrawWire(Canvas& canvas, const std::vector<Point>& points);

}  // namespace morvane::sim
