/*
 * Turns each key into an edit of one answer line and into the bytes that make the terminal show
 * it. An edit changes text_ and cursor_ first, then appends output to echo through RedrawFrom,
 * WriteCharacters and MoveTo. Those share screen_ and pending_wrap_, the record of where the
 * terminal's cursor stands. Cursor moves are worked out from that record, so the echoed bytes must
 * reach the terminal complete and in order, with no other output between calls. Plain terminals
 * branch off into ApplyPlain, which edits at the end of the line only.
 */
#include "platform/line_editor.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/utf8.h"

namespace morvane {
namespace {

std::string Csi(int n, char final_byte) { return "\x1b[" + std::to_string(n) + final_byte; }

std::vector<char32_t> CodePoints(std::string_view utf8_text) {
  std::vector<char32_t> out;
  utf8::Decoder decoder;
  for (char c : utf8_text) {
    if (std::optional<char32_t> cp = decoder.Feed(static_cast<unsigned char>(c))) {
      out.push_back(*cp);
    }
  }
  return out;
}

// Letters and digits make words for Alt+B and Alt+F; any character beyond
// ASCII counts as a letter.
bool IsWordCharacter(char32_t c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

// The width is raised to at least 1 because positions are divided by it. recalled_ is read from
// earlier_ after the move into it, which relies on earlier_ being declared first. The row text is
// copied, but terminal.line_end is a view whose bytes must outlive the editor.
LineEditor::LineEditor(Terminal terminal, std::string_view row_text,
                       std::vector<std::string> earlier)
    : terminal_(terminal),
      width_(terminal.width < 1 ? 1 : terminal.width),
      row_text_(row_text),
      row_characters_(static_cast<long long>(utf8::CountCharacters(row_text))),
      earlier_(std::move(earlier)),
      recalled_(earlier_.size()) {
  PlaceAnswerStart();
}

void LineEditor::PlaceAnswerStart() {
  // A prompt that filled its row exactly leaves the terminal in pending wrap:
  // the answer begins on the next row once something is written.
  pending_wrap_ = row_characters_ > 0 && row_characters_ % width_ == 0;
  // With 80 columns, a prompt of 85 characters gives start_ 5, and one of exactly 80 gives start_
  // 80, the first column of the row below, with the wrap still pending.
  start_ = pending_wrap_ ? width_ : static_cast<int>(row_characters_ % width_);
  screen_ = start_;
}

std::string LineEditor::Text() const {
  std::string out;
  for (char32_t c : text_) out += utf8::Encode(c);
  return out;
}

LineEditor::Outcome LineEditor::Apply(const Key& key, std::string& echo) {
  if (terminal_.plain) return ApplyPlain(key, echo);
  switch (key.kind) {
    case KeyKind::kCharacter:
      if (Length() >= Console::kMaxLine) {
        echo += '\a';
      } else {
        Insert(key.character, echo);
      }
      break;
    case KeyKind::kBackspace:
      if (cursor_ > 0) RemoveRange(cursor_ - 1, cursor_, echo);
      break;
    case KeyKind::kDelete:
      if (cursor_ < Length()) RemoveRange(cursor_, cursor_ + 1, echo);
      break;
    case KeyKind::kEndOfFile:
      // Ctrl+D ends the input only on an empty line; otherwise it deletes.
      if (Length() == 0) return Outcome::kEndOfInput;
      if (cursor_ < Length()) RemoveRange(cursor_, cursor_ + 1, echo);
      break;
    case KeyKind::kLeft:
      MoveCursor(cursor_ - 1, echo);
      break;
    case KeyKind::kRight:
      MoveCursor(cursor_ + 1, echo);
      break;
    case KeyKind::kHome:
      MoveCursor(0, echo);
      break;
    case KeyKind::kEnd:
      MoveCursor(Length(), echo);
      break;
    case KeyKind::kWordLeft:
      MoveCursor(WordStartBefore(cursor_), echo);
      break;
    case KeyKind::kWordRight:
      MoveCursor(WordEndAfter(cursor_), echo);
      break;
    case KeyKind::kKillToStart:
      RemoveRange(0, cursor_, echo);
      break;
    case KeyKind::kKillToEnd:
      RemoveRange(cursor_, Length(), echo);
      break;
    case KeyKind::kKillWordBefore:
      RemoveRange(BlankDelimitedWordStartBefore(cursor_), cursor_, echo);
      break;
    case KeyKind::kEarlier:
      if (recalled_ > 0) Recall(static_cast<int>(recalled_) - 1, echo);
      break;
    case KeyKind::kLater:
      if (recalled_ < earlier_.size()) Recall(static_cast<int>(recalled_) + 1, echo);
      break;
    case KeyKind::kRedraw:
      EndRowBelowText(echo);
      DrawAfresh(width_, echo);
      break;
    case KeyKind::kSuspend:
      // cursor_ keeps its place here, unlike on Enter, so that DrawAfresh can put the cursor back
      // where the user was editing.
      EndRowBelowText(echo);
      return Outcome::kSuspend;
    case KeyKind::kEnter:
      EndRowBelowText(echo);
      cursor_ = Length();
      return Outcome::kEntered;
    case KeyKind::kBreak:
      // Moves past the text so that whatever is shown next does not overwrite its tail.
      MoveCursor(Length(), echo);
      return Outcome::kBreak;
  }
  return Outcome::kEditing;
}

LineEditor::Outcome LineEditor::ApplyPlain(const Key& key, std::string& echo) {
  switch (key.kind) {
    case KeyKind::kCharacter:
      if (Length() >= Console::kMaxLine) {
        echo += '\a';
      } else {
        text_.push_back(key.character);
        echo += utf8::Encode(key.character);
      }
      break;
    case KeyKind::kBackspace:
      if (!text_.empty()) {
        text_.pop_back();
        echo += "\b \b";
      }
      break;
    case KeyKind::kEndOfFile:
      if (text_.empty()) return Outcome::kEndOfInput;
      break;
    case KeyKind::kRedraw:
      echo += terminal_.line_end;
      DrawAfresh(width_, echo);
      break;
    case KeyKind::kSuspend:
      echo += terminal_.line_end;
      return Outcome::kSuspend;
    case KeyKind::kEnter:
      echo += terminal_.line_end;
      return Outcome::kEntered;
    case KeyKind::kBreak:
      return Outcome::kBreak;
    default:
      break;  // no cursor to move on this terminal
  }
  cursor_ = Length();
  return Outcome::kEditing;
}

void LineEditor::DrawAfresh(int width, std::string& echo) {
  width_ = std::max(width, 1);
  echo += '\r';
  if (!terminal_.plain) echo += "\x1b[J";
  echo += row_text_;
  // Forgets the old cursor position: the prompt has just been written, so screen_ must restart
  // behind it, at the new width_, before WriteCharacters counts on from there.
  PlaceAnswerStart();
  WriteCharacters(0, Length(), echo);
  if (!terminal_.plain) MoveTo(OffsetOf(cursor_), echo);
}

void LineEditor::Resize(int width, std::string& echo) {
  width = std::max(width, 1);
  if (width == width_) return;
  long long shown = row_characters_ + Length();
  // Strictly less, since a line that fills its row exactly already involves the next one. With 60
  // characters shown, going from 80 to 100 columns redraws in place, but going from 80 to 60
  // starts on a new row.
  bool one_row = shown < width_ && shown < width;
  if (terminal_.plain) {
    width_ = width;  // nothing can be moved
    return;
  }
  if (!one_row) echo += terminal_.line_end;
  DrawAfresh(width, echo);
}

void LineEditor::Insert(char32_t character, std::string& echo) {
  text_.insert(text_.begin() + cursor_, character);
  int from = cursor_++;
  if (cursor_ == Length()) {
    WriteCharacters(from, cursor_, echo);  // typing at the end: just the character
  } else {
    RedrawFrom(from, echo);
  }
}

void LineEditor::RemoveRange(int from, int to, std::string& echo) {
  if (from >= to) return;
  text_.erase(text_.begin() + from, text_.begin() + to);
  // Right for a range on either side of the cursor: it ends at the cursor for Backspace and begins
  // there for Delete.
  cursor_ = from;
  RedrawFrom(from, echo);
}

void LineEditor::Recall(int index, std::string& echo) {
  // Saved only on leaving the typed line. Changes made to a recalled answer are not stored, so
  // they are lost when another is recalled.
  if (recalled_ == earlier_.size()) typed_ = Text();
  recalled_ = static_cast<std::size_t>(index);
  std::string_view line = recalled_ == earlier_.size() ? typed_ : earlier_[recalled_];
  // The line limit holds for a recalled line as for a typed one.
  text_ = CodePoints(line.substr(0, utf8::PrefixBytes(line, Console::kMaxLine)));
  cursor_ = Length();
  RedrawFrom(0, echo);
}

void LineEditor::MoveCursor(int index, std::string& echo) {
  // Clamping lets the arrow keys pass -1 or Length() + 1 at the ends; MoveTo then writes nothing.
  cursor_ = std::clamp(index, 0, Length());
  MoveTo(OffsetOf(cursor_), echo);
}

// In "ab, cd" index 6 gives 4, and 4 gives 0, the comma and blank being skipped first.
int LineEditor::WordStartBefore(int index) const {
  while (index > 0 && !IsWordCharacter(text_[index - 1])) --index;
  while (index > 0 && IsWordCharacter(text_[index - 1])) --index;
  return index;
}

int LineEditor::WordEndAfter(int index) const {
  while (index < Length() && !IsWordCharacter(text_[index])) ++index;
  while (index < Length() && IsWordCharacter(text_[index])) ++index;
  return index;
}

// Punctuation belongs to the word here: in "cd a/b" index 6 gives 3, where WordStartBefore gives
// 5.
int LineEditor::BlankDelimitedWordStartBefore(int index) const {
  while (index > 0 && IsBlank(text_[index - 1])) --index;
  while (index > 0 && !IsBlank(text_[index - 1])) --index;
  return index;
}

// Expects text_ and cursor_ to be updated already, while screen_ still tells where the terminal's
// cursor is. Erasing after the rewrite removes what a longer earlier text left behind.
void LineEditor::RedrawFrom(int index, std::string& echo) {
  MoveTo(OffsetOf(index), echo);
  WriteCharacters(index, Length(), echo);
  EraseToEnd(echo);
  MoveTo(OffsetOf(cursor_), echo);
}

// The cursor must already be at the offset of `from`. With 80 columns and start_ 5, writing index
// 74 sets screen_ to 80 and leaves the wrap pending.
void LineEditor::WriteCharacters(int from, int to, std::string& echo) {
  for (int i = from; i < to; ++i) {
    echo += utf8::Encode(text_[i]);
    screen_ = OffsetOf(i + 1);
    pending_wrap_ = screen_ % width_ == 0;
  }
}

void LineEditor::EraseToEnd(std::string& echo) {
  SettleWrap(echo);  // erasing in pending wrap would take the last column too
  echo += "\x1b[J";
}

// screen_ is not advanced past the line end, so further editing needs DrawAfresh first. Offset 0
// still gets a line end, because an empty row has not moved the cursor down.
void LineEditor::EndRowBelowText(std::string& echo) {
  MoveTo(OffsetOf(Length()), echo);
  // A text that fills its last row exactly, with the wrap settled, has the
  // cursor at the start of the next row already.
  if (pending_wrap_ || screen_ % width_ != 0 || screen_ == 0) echo += terminal_.line_end;
  pending_wrap_ = false;
}

// screen_ stays the same: it already names the start of the next row, and the line end brings the
// terminal there.
void LineEditor::SettleWrap(std::string& echo) {
  if (!pending_wrap_) return;
  echo += terminal_.line_end;
  pending_wrap_ = false;
}

// Staying put leaves a pending wrap alone, so typing can run on into the next row. Otherwise, with
// 80 columns, going from a pending 80 to 79 writes a line end, one row up, then column 80.
void LineEditor::MoveTo(int offset, std::string& echo) {
  if (offset == screen_) return;
  SettleWrap(echo);
  int row = screen_ / width_, target_row = offset / width_;
  if (target_row < row) echo += Csi(row - target_row, 'A');
  if (target_row > row) echo += Csi(target_row - row, 'B');
  if (offset % width_ != screen_ % width_) echo += Csi(offset % width_ + 1, 'G');
  screen_ = offset;
}

}  // namespace morvane
