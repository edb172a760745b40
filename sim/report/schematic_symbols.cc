/*
 * Appends each schematic symbol to the canvas as SVG strokes and shapes, at the coordinates the
 * layout worked out. Resistors and capacitors are computed in a frame turned along the part, so
 * the same code serves horizontal and vertical ones; the other symbols have a fixed orientation.
 * The markup goes straight to the canvas's stream, so no symbol adds a text box.
 */
#include "sim/report/schematic_symbols.h"

#include <cmath>

namespace morvane::sim {
namespace {

constexpr const char* kInk = "#222222";
constexpr double kBodyLength = 40;  // a resistor's zigzag, a capacitor's gap and plates within it

// Along the part from `from` to `to`: a point `along` pixels from its
// middle, `across` to its side.
struct Frame {
  Point middle;
  double ux, uy;  // unit along
  // The side direction is (-uy, ux). As y grows downwards, across = 6 lies 6 px lower on a part
  // running left to right, and 6 px to the left on one running down.
  Point At(double along, double across) const {
    return {middle.x + ux * along - uy * across, middle.y + uy * along + ux * across};
  }
};

// The two ends must differ, since the unit vector is divided by their distance.
Frame FrameOf(Point from, Point to) {
  const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
  return {{(from.x + to.x) / 2, (from.y + to.y) / 2}, dx / length, dy / length};
}

void Polyline(Canvas& canvas, const std::vector<Point>& points, const char* extra = "") {
  canvas.svg << "<polyline points=\"";
  for (const Point& p : points) canvas.svg << Fixed(p.x) << "," << Fixed(p.y) << " ";
  // Without fill="none" the polyline would inherit the document's dark fill and show as a solid
  // shape.
  canvas.svg << "\" fill=\"none\" stroke=\"" << kInk << "\" stroke-width=\"1.6\""
             << " stroke-linejoin=\"round\"" << extra << "/>\n";
}

void Line(Canvas& canvas, Point a, Point b, const char* width = "1.6") {
  canvas.svg << "<line x1=\"" << Fixed(a.x) << "\" y1=\"" << Fixed(a.y) << "\" x2=\"" << Fixed(b.x)
             << "\" y2=\"" << Fixed(b.y) << "\" stroke=\"" << kInk << "\" stroke-width=\"" << width
             << "\"/>\n";
}

}  // namespace

void DrawResistor(Canvas& canvas, Point from, Point to) {
  const Frame f = FrameOf(from, to);
  // The leads take up the length the body leaves: an 80 px part gets 20 px at either end.
  std::vector<Point> points = {from, f.At(-kBodyLength / 2, 0)};
  // Six half-waves of 6 px across.
  for (int k = 0; k < 6; ++k)
    points.push_back(f.At(-kBodyLength / 2 + kBodyLength / 12 * (2 * k + 1), k % 2 ? 6 : -6));
  points.push_back(f.At(kBodyLength / 2, 0));
  points.push_back(to);
  Polyline(canvas, points);
}

void DrawCapacitor(Canvas& canvas, Point from, Point to) {
  const Frame f = FrameOf(from, to);
  // The plates are 24 px long and stand 8 px apart; the leads stop at them, which keeps the gap
  // open.
  constexpr double kGap = 4, kPlate = 12;
  Line(canvas, from, f.At(-kGap, 0));
  Line(canvas, f.At(kGap, 0), to);
  Line(canvas, f.At(-kGap, -kPlate), f.At(-kGap, kPlate), "2.4");
  Line(canvas, f.At(kGap, -kPlate), f.At(kGap, kPlate), "2.4");
}

void DrawOpAmp(Canvas& canvas, const PlacedOpAmp& opamp) {
  // The layout sets the inputs 40 px apart, so the left side is 80 px high and the tip, 20 px
  // below the + input, is level with its middle.
  const double top = opamp.plus.y - 20, bottom = opamp.minus.y + 20;
  canvas.svg << "<polygon points=\"" << Fixed(opamp.plus.x) << "," << Fixed(top) << " "
             << Fixed(opamp.plus.x) << "," << Fixed(bottom) << " " << Fixed(opamp.out.x) << ","
             << Fixed(opamp.out.y) << "\" fill=\"white\" stroke=\"" << kInk
             << "\" stroke-width=\"1.6\" stroke-linejoin=\"round\"/>\n";
  // + and - as strokes, not text: they are marks of the symbol.
  const double x = opamp.plus.x + 8;
  Line(canvas, {x - 4, opamp.plus.y}, {x + 4, opamp.plus.y}, "1.4");
  Line(canvas, {x, opamp.plus.y - 4}, {x, opamp.plus.y + 4}, "1.4");
  Line(canvas, {x - 4, opamp.minus.y}, {x + 4, opamp.minus.y}, "1.4");
}

void DrawGround(Canvas& canvas, Point at) {
  Line(canvas, at, {at.x, at.y + 8});
  // The bars are 22, 14 and 6 px wide, at 8, 12 and 16 px below the point.
  for (int k = 0; k < 3; ++k) {
    const double half = 11 - 4 * k, y = at.y + 8 + 4 * k;
    Line(canvas, {at.x - half, y}, {at.x + half, y});
  }
}

// The radius of 16 matches the layout, whose wires stop 16 px above and below the centre.
void DrawSource(Canvas& canvas, Point centre) {
  canvas.svg << "<circle cx=\"" << Fixed(centre.x) << "\" cy=\"" << Fixed(centre.y)
             << "\" r=\"16\" fill=\"white\" stroke=\"" << kInk << "\" stroke-width=\"1.6\"/>\n";
  // One period of a sine across the circle.
  std::vector<Point> wave;
  // Seventeen points, both ends included. The sine is subtracted because y grows downwards, so the
  // wave rises first: k = 4 is its crest, 5 px above the centre.
  for (int k = 0; k <= 16; ++k)
    wave.push_back({centre.x - 9 + 18.0 * k / 16, centre.y - 5 * std::sin(2 * 3.14159265358979 * k / 16)});
  Polyline(canvas, wave, "");
}

void DrawJunction(Canvas& canvas, Point at) {
  canvas.svg << "<circle cx=\"" << Fixed(at.x) << "\" cy=\"" << Fixed(at.y) << "\" r=\"3\" fill=\""
             << kInk << "\"/>\n";
}

void DrawTerminal(Canvas& canvas, Point at) {
  canvas.svg << "<circle cx=\"" << Fixed(at.x) << "\" cy=\"" << Fixed(at.y)
             << "\" r=\"4.5\" fill=\"white\" stroke=\"" << kInk << "\" stroke-width=\"1.6\"/>\n";
}

void DrawWire(Canvas& canvas, const std::vector<Point>& points) { Polyline(canvas, points); }

}  // namespace morvane::sim
