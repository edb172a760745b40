#pragma once

#include <string>
#include <string_view>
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
// settles it with a line end before it moves the cursor or erases.
//
// Bytes written besides the typed characters:
//   BEL        refused key, the line is full
//   line end   CR LF, or LF alone where the terminal adds the CR; Enter,
//              and it settles a pending wrap
//   ESC [ n A  cursor up n rows
//   ESC [ n B  cursor down n rows
//   ESC [ n G  cursor to column n (1-based)
//   ESC [ J    erase from the cursor to the end of the screen
// On a plain terminal (one without cursor movement) none of the sequences is
// written: the cursor stays at the end of the line, Backspace erases with
// BS, blank, BS, and the other editing keys are swallowed.
class LineEditor {
 public:
  enum class Outcome { kEditing, kEntered, kBreak, kEndOfInput, kSuspend };

  struct Terminal {
    int width = 80;  // columns
    std::string_view line_end = "\r\n";
    bool plain = false;  // no escape sequences
  };

  // `row_text` is what the terminal row already shows since its last line
  // end, usually the prompt (it may be wider than the terminal when the
  // prompt itself wrapped); `earlier` holds the earlier answers to the same
  // question, oldest first, for Up and Down.
  LineEditor(Terminal terminal, std::string_view row_text, std::vector<std::string> earlier = {});

  // Applies one key and appends to `echo` what the terminal must show. On
  // kEntered the cursor has gone to the start of the next row; on kBreak and
  // kEndOfInput it stands right after the text; on kSuspend it is at the
  // start of the row below the text, and DrawAfresh shows the line again.
  Outcome Apply(const Key& key, std::string& echo);

  // Writes the row text and the line again, from column 0 of the row the
  // cursor is on, as after the program was resumed; `width` is the
  // terminal's width by then.
  void DrawAfresh(int width, std::string& echo);

  // The terminal now has `width` columns: the line is shown again at that
  // width, in place when it stood on one row before and after, otherwise on
  // the next row, since the terminal may have moved the old rows about.
  void Resize(int width, std::string& echo);

  std::string Text() const;  // UTF-8
  int Length() const { return static_cast<int>(text_.size()); }
  int Cursor() const { return cursor_; }

 private:
  Outcome ApplyPlain(const Key& key, std::string& echo);
  void Insert(char32_t character, std::string& echo);
  void RemoveRange(int from, int to, std::string& echo);
  void Recall(int index, std::string& echo);
  void MoveCursor(int index, std::string& echo);
  int WordStartBefore(int index) const;
  int WordEndAfter(int index) const;
  int BlankDelimitedWordStartBefore(int index) const;
  void RedrawFrom(int index, std::string& echo);
  void WriteCharacters(int from, int to, std::string& echo);
  void EraseToEnd(std::string& echo);
  void EndRowBelowText(std::string& echo);
  void MoveTo(int offset, std::string& echo);
  void SettleWrap(std::string& echo);
  void PlaceAnswerStart();
  int OffsetOf(int index) const { return start_ + index; }

  std::vector<char32_t> text_;
  int cursor_ = 0;
  Terminal terminal_;
  int width_;
  std::string row_text_;
  long long row_characters_;
  int start_ = 0;              // offset of the answer's first character
  int screen_ = 0;             // offset of the terminal's cursor
  bool pending_wrap_ = false;  // the cursor waits in the last column of the row above
  std::vector<std::string> earlier_;
  std::size_t recalled_;  // index into earlier_; earlier_.size() is the line being typed
  std::string typed_;     // the line being typed, kept while earlier answers are shown
};

}  // namespace morvane
