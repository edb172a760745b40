// An SVG picture being written, with the box of every text element in it,
// so a layout can be checked for text that leaves the picture or covers
// other text: the plot and the schematic draw on it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace morvane::sim {

// Where the layout put one text element, as it estimates its extent.
struct TextBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
};

inline constexpr double kFontSize = 13;
// Sans-serif at 13 px averages well under 0.62 em a character; the estimate
// errs wide so that a box made to fit a line does.
inline constexpr double kCharacterWidth = 0.62 * kFontSize;

// A coordinate to a hundredth of a pixel: "12.50".
std::string Fixed(double v);

class Canvas {
 public:
  std::ostringstream svg;
  std::vector<TextBox> texts;

  enum class Anchor { kStart, kMiddle, kEnd };

  // A line of text at the picture's font size with its baseline at y;
  // `rotated` turns it a quarter left about (x, y), for a vertical axis
  // title. The text is made printable and escaped; a line end in it shows
  // as U+FFFD.
  void Text(double x, double y, const std::string& text, Anchor anchor = Anchor::kStart,
            const std::string& attributes = "", bool rotated = false);
  // The width the layout reckons a line of text takes.
  static double Width(const std::string& text);
};

}  // namespace morvane::sim
