#pragma once

#include <string>
#include <vector>

#include "platform/console_keys.h"

namespace morvane {

// The answer line being edited and the bytes that show each edit on a
// terminal, kept apart from the terminal itself.
//
// Screen positions are offsets from column 0 of the row where the answer
// begins: offset o is row o / width, column o % width. After a character is
// written in the last column the terminal holds the cursor there until the
// next character ("pending wrap"); the editor keeps track of that state and
// settles it with CR LF before it moves the cursor or erases.
//
// Bytes written besides the typed characters:
//   BEL        refused key, the line is full
//   CR LF      Enter; also settles a pending wrap
//   ESC [ n A  cursor up n rows
//   ESC [ n B  cursor down n rows
//   ESC [ n G  cursor to column n (1-based)
//   ESC [ J    erase from the cursor to the end of the screen
class LineEditor {
 public:
  enum class Outcome { kEditing, kEntered, kBreak };

  // `width` is the terminal's width in columns; `characters_on_row` counts
  // what the terminal row already shows since its last line end (it may
  // exceed the width when the prompt itself wrapped).
  LineEditor(int width, long long characters_on_row);

  // Applies one key and appends to `echo` what the terminal must show. On
  // kEntered the cursor has gone to the start of the next row; on kBreak it
  // stands right after the text.
  Outcome Apply(const Key& key, std::string& echo);

  std::string Text() const;  // UTF-8
  int Length() const { return static_cast<int>(text_.size()); }
  int Cursor() const { return cursor_; }

 private:
  void Insert(char32_t character, std::string& echo);
  void RemoveAt(int index, std::string& echo);
  void RedrawFrom(int index, std::string& echo);
  void WriteCharacters(int from, int to, std::string& echo);
  void EraseToEnd(std::string& echo);
  void MoveTo(int offset, std::string& echo);
  void SettleWrap(std::string& echo);
  int OffsetOf(int index) const { return start_ + index; }

  std::vector<char32_t> text_;
  int cursor_ = 0;
  int width_;
  int start_;            // offset of the answer's first character
  int screen_;           // offset of the terminal's cursor
  bool pending_wrap_;    // the cursor waits in the last column of the row above
};

}  // namespace morvane
