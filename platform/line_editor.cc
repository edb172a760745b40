#include "platform/line_editor.h"

#include "platform/console.h"

namespace morvane {
namespace {

std::string Csi(int n, char final_byte) {
  return "\x1b[" + std::to_string(n) + final_byte;
}

}  // namespace

LineEditor::LineEditor(int width, long long characters_on_row) : width_(width < 1 ? 1 : width) {
  // A prompt that filled its row exactly leaves the terminal in pending wrap:
  // the answer begins on the next row once something is written.
  pending_wrap_ = characters_on_row > 0 && characters_on_row % width_ == 0;
  start_ = pending_wrap_ ? width_ : static_cast<int>(characters_on_row % width_);
  screen_ = start_;
}

std::string LineEditor::Text() const {
  std::string out;
  for (char32_t c : text_) out += utf8::Encode(c);
  return out;
}

LineEditor::Outcome LineEditor::Apply(const Key& key, std::string& echo) {
  switch (key.kind) {
    case KeyKind::kCharacter:
      if (Length() >= Console::kMaxLine) {
        echo += '\a';
      } else {
        Insert(key.character, echo);
      }
      break;
    case KeyKind::kBackspace:
      if (cursor_ > 0) RemoveAt(cursor_ - 1, echo);
      break;
    case KeyKind::kDelete:
      if (cursor_ < Length()) RemoveAt(cursor_, echo);
      break;
    case KeyKind::kLeft:
      if (cursor_ > 0) MoveTo(OffsetOf(--cursor_), echo);
      break;
    case KeyKind::kRight:
      if (cursor_ < Length()) MoveTo(OffsetOf(++cursor_), echo);
      break;
    case KeyKind::kHome:
      cursor_ = 0;
      MoveTo(OffsetOf(cursor_), echo);
      break;
    case KeyKind::kEnd:
      cursor_ = Length();
      MoveTo(OffsetOf(cursor_), echo);
      break;
    case KeyKind::kEnter:
      cursor_ = Length();
      MoveTo(OffsetOf(cursor_), echo);
      // A text that fills its last row exactly, with the wrap settled, has
      // the cursor at the start of the next row already.
      if (pending_wrap_ || screen_ % width_ != 0 || screen_ == 0) echo += "\r\n";
      pending_wrap_ = false;
      return Outcome::kEntered;
    case KeyKind::kBreak:
      cursor_ = Length();
      MoveTo(OffsetOf(cursor_), echo);
      return Outcome::kBreak;
  }
  return Outcome::kEditing;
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

void LineEditor::RemoveAt(int index, std::string& echo) {
  text_.erase(text_.begin() + index);
  cursor_ = index;
  RedrawFrom(index, echo);
}

void LineEditor::RedrawFrom(int index, std::string& echo) {
  MoveTo(OffsetOf(index), echo);
  WriteCharacters(index, Length(), echo);
  EraseToEnd(echo);
  MoveTo(OffsetOf(cursor_), echo);
}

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

void LineEditor::SettleWrap(std::string& echo) {
  if (!pending_wrap_) return;
  echo += "\r\n";
  pending_wrap_ = false;
}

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
