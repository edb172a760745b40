#pragma once

#include <string_view>

namespace morvane {

// Follows the cursor through written text: one column per character (code
// point); "\n" and "\r" return to column 0; other control characters do not
// move it.
class ConsoleColumn {
 public:
  void Advance(std::string_view utf8);
  void NewLine() { on_row_ = 0; }

  // The console's column: 0 to width - 1, wrapping at the console width.
  int Column(int width) const { return static_cast<int>(on_row_ % width); }

  // Characters since the last line end, not wrapped.
  long long OnRow() const { return on_row_; }

 private:
  long long on_row_ = 0;
};

}  // namespace morvane
