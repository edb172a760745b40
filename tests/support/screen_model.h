#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace morvane {

// What sets one terminal apart from the plain one.
struct ScreenKind {
  // LF moves to the start of the next row, as the driver's onlcr makes it.
  bool newline_returns = false;
  // Only the answer line's own movements are expected: going home or
  // clearing the whole screen is a fault.
  bool answer_line_only = false;
};

// A terminal with deferred wrap, as xterm and the Linux console behave: it
// shows what written bytes do to the screen. Moving below the last row the
// terminal ever reached is a fault, since at the bottom of the screen the
// cursor cannot go there. It knows the sequences the designer writes: cursor
// up, down and to a column, erase to the end of the screen, clear the
// screen; and CR, LF, BS and BEL.
//
// A fault is handed to `fault`; the tests' default fails the running test,
// a fuzz target stops at it instead.
class ScreenModel {
 public:
  using Fault = void (*)(const char* what);
  static void FailTheTest(const char* what);

  explicit ScreenModel(int width, ScreenKind kind = {}, Fault fault = FailTheTest)
      : width_(width), kind_(kind), fault_(fault), rows_(1, Blank()) {}

  void Feed(std::string_view bytes);

  // Offset of the cursor from the first row; a pending wrap counts as the
  // next column.
  int CursorOffset() const { return row_ * width_ + col_ + (pending_ ? 1 : 0); }
  int Row() const { return row_; }
  int Col() const { return col_; }

  // Everything on the screen from the first row, trailing blanks dropped.
  std::u32string Content() const;

  // The rows as UTF-8, trailing blanks dropped.
  std::vector<std::string> Rows() const;

 private:
  std::u32string Blank() const { return std::u32string(width_, U' '); }
  void Put(char32_t cp);
  void NextRow();
  std::size_t Sequence(std::string_view bytes, std::size_t i);

  int width_;
  ScreenKind kind_;
  Fault fault_;
  std::vector<std::u32string> rows_;
  int row_ = 0, col_ = 0;
  bool pending_ = false;
  utf8::Decoder utf8_;  // a character may be split between two calls of Feed
};

}  // namespace morvane
