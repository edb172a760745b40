/*
 * Plays written bytes onto a grid of code points, one string of fixed width per row. Feed sends
 * escape sequences to Sequence and decoded characters to Put; both work on the shared cursor row_,
 * col_ and pending_, the wrap still owed after a full row. NextRow alone adds rows. fault_ may
 * return, so the cursor is brought back into the grid after a fault.
 */
#include "tests/support/screen_model.h"

#include <algorithm>
#include <optional>

namespace morvane {

void ScreenModel::Feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      // Sequence returns the index of its final byte; the loop's own step then moves past it.
      i = Sequence(bytes, i);
    } else if (b == '\r') {
      col_ = 0;
      pending_ = false;
    } else if (b == '\n') {
      if (kind_.newline_returns) col_ = 0;
      pending_ = false;
      NextRow();
    } else if (b == '\b') {
      // With 80 columns, a full row puts the cursor offset at 80; the backspace only cancels the
      // wrap, giving 79.
      if (pending_) {
        pending_ = false;
      } else if (col_ > 0) {
        --col_;
      }
    } else if (b == '\a') {
    } else if (std::optional<char32_t> cp = utf8_.Feed(b)) {
      Put(*cp);
    }
  }
}

std::u32string ScreenModel::Content() const {
  std::u32string all;
  for (const std::u32string& r : rows_) all += r;
  // On a blank screen the search gives npos, and adding 1 wraps to 0, so the result is empty.
  return all.substr(0, all.find_last_not_of(U' ') + 1);
}

std::vector<std::string> ScreenModel::Rows() const {
  std::vector<std::string> out;
  for (const std::u32string& r : rows_) {
    std::string row;
    for (char32_t c : r.substr(0, r.find_last_not_of(U' ') + 1)) row += utf8::Encode(c);
    out.push_back(row);
  }
  return out;
}

void ScreenModel::NextRow() {
  if (++row_ == static_cast<int>(rows_.size())) rows_.push_back(Blank());
}

void ScreenModel::Put(char32_t cp) {
  if (pending_) {
    col_ = 0;
    pending_ = false;
    NextRow();
  }
  rows_[row_][col_] = cp;
  // The wrap waits for the next character: 80 characters on 80 columns leave col_ at 79 and add no
  // row.
  if (col_ == width_ - 1) {
    pending_ = true;
  } else {
    ++col_;
  }
}

std::size_t ScreenModel::Sequence(std::string_view bytes, std::size_t i) {
  if (bytes.substr(i + 1, 1) != "[") fault_("every sequence is a CSI");
  std::size_t end = i + 2;
  int n = 0;
  bool has_n = false;
  while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') {
    n = n * 10 + (bytes[end++] - '0');
    has_n = true;
    // Stopping here keeps n from overflowing, however many digits follow.
    if (n >= 100000) {
      fault_("a cursor movement stays within the screen");
      return end;
    }
  }
  if (end == bytes.size()) {
    fault_("a sequence is written whole");
    return end;
  }
  // The cursor then stands on the last column itself, so an erase right after a full row blanks
  // its last character.
  pending_ = false;
  switch (bytes[end]) {
    case 'A':
      row_ -= has_n ? n : 1;
      break;
    case 'B':
      row_ += has_n ? n : 1;
      break;
    case 'G':
      // Columns count from 1 in the sequence and from 0 here: a 5 sets col_ to 4.
      col_ = (has_n ? n : 1) - 1;
      break;
    case 'H':
      if (kind_.answer_line_only) fault_("only the answer line's own sequences are written");
      row_ = col_ = 0;
      break;
    case 'J':
      if (has_n && n == 2) {
        if (kind_.answer_line_only) fault_("only the answer line's own sequences are written");
        rows_.assign(1, Blank());  // the whole screen; the cursor is home
        break;
      }
      for (int r = row_; r < static_cast<int>(rows_.size()); ++r) {
        for (int c = r == row_ ? col_ : 0; c < width_; ++c) rows_[r][c] = U' ';
      }
      break;
    default:
      fault_("only the sequences the designer writes are written");
  }
  if (row_ < 0 || row_ >= static_cast<int>(rows_.size())) {
    fault_("the cursor never leaves the rows written");
    row_ = std::clamp(row_, 0, static_cast<int>(rows_.size()) - 1);
  }
  if (col_ < 0 || col_ >= width_) {
    fault_("the cursor never leaves the row");
    col_ = std::clamp(col_, 0, width_ - 1);
  }
  return end;
}

}  // namespace morvane
