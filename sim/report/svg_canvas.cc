/*
 * Text writes a line into the SVG stream and records its estimated box in the same call, so the
 * picture and the list of boxes stay in step. The box comes from a character count times a fixed
 * width; no font is measured.
 */
#include "sim/report/svg_canvas.h"

#include <cstdio>

#include "platform/utf8.h"
#include "sim/report/safe_text.h"

namespace morvane::sim {

std::string Fixed(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

void Canvas::Text(double x, double y, const std::string& text, Anchor anchor,
                  const std::string& attributes, bool rotated) {
  // One line of text: a line end in a name shows as U+FFFD, as XmlText writes it.
  std::string shown = PrintableText(text);
  for (std::size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at))
    shown.replace(at, 1, "\xEF\xBF\xBD");
  const double length = Width(text);
  const double before = anchor == Anchor::kStart    ? 0
                        : anchor == Anchor::kMiddle ? length / 2
                                                    : length;
  TextBox box;
  box.text = shown;
  if (rotated) {
    // Turned a quarter left, the line runs upward from its start, so its length lies along y and
    // the letters' height along x. A middle anchor with length 100 gives a box from y - 50 to y +
    // 50.
    box = {x - kFontSize, y - length + before, x + 0.3 * kFontSize, y + before, shown};
  } else {
    box = {x - before, y - kFontSize, x - before + length, y + 0.3 * kFontSize, shown};
  }
  texts.push_back(box);
  svg << "<text x=\"" << Fixed(x) << "\" y=\"" << Fixed(y) << "\"";
  if (anchor != Anchor::kStart)
    svg << " text-anchor=\"" << (anchor == Anchor::kMiddle ? "middle" : "end") << "\"";
  if (rotated) svg << " transform=\"rotate(-90 " << Fixed(x) << " " << Fixed(y) << ")\"";
  svg << attributes << ">" << XmlText(shown) << "</text>\n";
}

double Canvas::Width(const std::string& text) {
  return static_cast<double>(utf8::CountCharacters(PrintableText(text))) * kCharacterWidth;
}

}  // namespace morvane::sim
