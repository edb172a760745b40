// The schematic (--schematic): every block of the file drawn as an engineer
// draws it, a row each, stages left to right, every part labelled with its
// designator and value, as plain SVG.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/report/svg_canvas.h"

namespace morvane::sim {

struct SchematicPicture {
  std::string svg;
  double width = 0, height = 0;
  std::vector<TextBox> texts;  // every text element, in document order
  // Per block: its title and, per part drawn, its designator and value.
  struct Drawn {
    std::string title;
    std::vector<std::pair<std::string, std::string>> parts;
  };
  std::vector<Drawn> blocks;
};

// Throws CircuitError, naming the block and the stage, for a block whose
// stages are not Sallen-Key stages as morvane writes them in one chain.
SchematicPicture DrawSchematic(const CircuitFile& file);

// DrawSchematic's SVG text.
std::string SchematicSvg(const CircuitFile& file);

}  // namespace morvane::sim
