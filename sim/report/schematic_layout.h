// Where the schematic puts everything: each block a row, its source on the
// left, its Sallen-Key stages left to right as an engineer draws them (the
// frequency network on the signal line, the feedback part above it, the
// part to ground below, the op-amp, its gain divider below it), its output
// on the right. Only coordinates and texts: the symbols and labels are drawn
// from them (schematic_symbols, schematic_labels).
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"

namespace morvane::sim {

struct Point {
  double x = 0, y = 0;
};

// A resistor or capacitor between two terminals, horizontal or vertical,
// its label on the side it is given.
struct PlacedPart {
  enum class Side { kAbove, kBelow, kLeft };
  bool resistor = true;
  Point from, to;
  Side side = Side::kAbove;
  std::string designator, value;  // "R1.1", "22.36 kΩ"
  int line = 0;                   // the part's line in the file
};

// A triangle with its inputs on the left (+ above, - below) and its output
// at the tip.
struct PlacedOpAmp {
  Point plus, minus, out;
  std::string designator;  // "U1"
  std::string note;        // what the model adds: "GBW 1 MHz"; "" for a flat gain
  int line = 0;
};

struct BlockDrawing {
  std::string title;  // "FILT exact: 2 stages, low-pass"
  double top = 0, bottom = 0;
  std::vector<PlacedPart> parts;
  std::vector<PlacedOpAmp> opamps;
  std::vector<std::vector<Point>> wires;  // polylines
  std::vector<Point> grounds;             // each a ground symbol hanging from the point
  std::vector<Point> junctions;           // dots where three wires meet
  Point source;                           // the input source's circle, its centre
  Point output;                           // the output terminal
};

struct SchematicLayout {
  double width = 0, height = 0;
  std::vector<BlockDrawing> blocks;
};

// Throws CircuitError naming the block and the stage when a stage is not a
// Sallen-Key stage as morvane writes it, or the stages are not one chain
// from the block's input to its output: such a block is not drawn, rather
// than drawn wrong.
SchematicLayout LayOutSchematic(const CircuitFile& file, double top);

}  // namespace morvane::sim
