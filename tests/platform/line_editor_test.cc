#include "platform/line_editor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console_keys.h"
#include "platform/utf8.h"

namespace morvane {
namespace {

struct Typed {
  std::string echo;
  LineEditor::Outcome outcome = LineEditor::Outcome::kEditing;
};

// Feeds raw terminal bytes through the key decoder into the editor.
Typed Type(LineEditor& editor, KeyDecoder& keys, std::string_view bytes) {
  Typed typed;
  for (char c : bytes) {
    std::optional<Key> key = keys.Feed(static_cast<unsigned char>(c));
    if (key) typed.outcome = editor.Apply(*key, typed.echo);
  }
  return typed;
}

struct EditCase {
  const char* name;
  int width;
  int on_row;  // characters of the prompt already on the row
  std::string keys;
  std::string line;
  std::string echo;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditTable : public testing::TestWithParam<EditCase> {};

TEST_P(EditTable, GivesLineAndEcho) {
  const EditCase& c = GetParam();
  LineEditor editor(c.width, c.on_row);
  KeyDecoder keys;
  Typed typed = Type(editor, keys, c.keys);
  EXPECT_EQ(typed.outcome, LineEditor::Outcome::kEntered);
  EXPECT_EQ(editor.Text(), c.line);
  EXPECT_EQ(typed.echo, c.echo);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditTable,
    testing::Values(
        EditCase{"Plain", 80, 8, "abc\r", "abc", "abc\r\n"},
        EditCase{"LineFeedEnds", 80, 8, "abc\n", "abc", "abc\r\n"},
        EditCase{"Backspace", 80, 8, "abc\x7f\r", "ab", "abc\x1b[11G\x1b[J\r\n"},
        EditCase{"CtrlH", 80, 8, "abc\x08\r", "ab", "abc\x1b[11G\x1b[J\r\n"},
        EditCase{"BackspaceOnEmptyLine", 80, 8, "\x7f\x7f" "a\r", "a", "a\r\n"},
        EditCase{"LeftThenInsert", 80, 8, "ac\x1b[Db\r", "abc",
                 "ac\x1b[10Gbc\x1b[J\x1b[11G\x1b[12G\r\n"},
        EditCase{"HomeDeleteEnd", 80, 8, "abc\x1b[H\x1b[3~\x1b[F\r", "bc",
                 "abc\x1b[9Gbc\x1b[J\x1b[9G\x1b[11G\r\n"},
        EditCase{"Ss3HomeAndTildeEnd", 80, 0, "ab\x1bOHx\x1b[4~\r", "xab",
                 "ab\x1b[1Gxab\x1b[J\x1b[2G\x1b[4G\r\n"},
        EditCase{"RightAtEndDoesNothing", 80, 0, "ab\x1b[C\x1bOC\r", "ab", "ab\r\n"},
        EditCase{"EscapeSequencesSwallowed", 80, 8,
                 "a\x1b[A\x1b[1;5D\x1b[15~\x1b[?25h\x1bOP\x1b\x1b[Db\r", "ab", "ab\r\n"},
        EditCase{"AltKeysSwallowed", 80, 8, "a\x1bx\x1b\xc3\xa9" "b\r", "ab", "ab\r\n"},
        EditCase{"ControlKeysSwallowed", 80, 8, "a\x01\x04\t\x1a\x7f" "b\r", "b",
                 "a\x1b[9G\x1b[Jb\r\n"},
        EditCase{"Utf8BackspaceTakesWholeCharacter", 80, 8, "x\xe2\x89\xa5\x7f\r", "x",
                 "x\xe2\x89\xa5\x1b[10G\x1b[J\r\n"},
        EditCase{"InvalidUtf8Dropped", 80, 0, "a\x80\xc0\xaf" "b\r", "ab", "ab\r\n"},
        EditCase{"FullLineRingsPerRefusedKey", 80, 0,
                 std::string(255, 'a') + "b\xe2\x89\xa5\x7f" "c\r", std::string(254, 'a') + "c",
                 std::string(255, 'a') + "\a\a\x1b[15G\x1b[J" "c\r\n"},
        // Prompt of 8 on a 10-column terminal: "ab" fills the row, "cd" wraps.
        EditCase{"BackspaceBackAcrossTheWrap", 10, 8, "abcd\x7f\x7f\x7f\r", "a",
                 "abcd\x1b[2G\x1b[J\x1b[1G\x1b[J\x1b[1A\x1b[10G\x1b[J\r\n"},
        // The text ends in the last column: the wrap is settled before erasing,
        // and Enter then finds the cursor at the start of the next row already.
        EditCase{"DeleteWithTextEndingAtTheEdge", 10, 8, "abc\x1b[D\x1b[D\x1b[3~\r", "ac",
                 "abc\x1b[1G\x1b[1A\x1b[10Gc\r\n\x1b[J\x1b[1A\x1b[10G\x1b[1B\x1b[1G"},
        // A prompt that filled its row: the answer starts on the next one.
        EditCase{"PromptFilledTheRow", 10, 10, "ab\x1b[H\x7fx\r", "xab",
                 "ab\x1b[1Gxab\x1b[J\x1b[2G\x1b[4G\r\n"}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, LineFeedAfterCarriageReturnIsOneEnter) {
  KeyDecoder keys;
  ASSERT_TRUE(keys.Feed('\r'));
  EXPECT_FALSE(keys.Feed('\n'));
  std::optional<Key> second = keys.Feed('\n');
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, KeyKind::kEnter);
}

TEST(KeyDecoder, ControlKeyInsideSequenceIsNotLost) {
  KeyDecoder keys;
  keys.Feed(0x1B);
  keys.Feed('[');
  std::optional<Key> key = keys.Feed(0x03);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->kind, KeyKind::kBreak);
  EXPECT_FALSE(keys.Unfinished());
}

TEST(KeyDecoder, LoneEscapeIsForgottenOnReset) {
  KeyDecoder keys;
  keys.Feed(0x1B);
  EXPECT_TRUE(keys.Unfinished());
  keys.Reset();
  std::optional<Key> key = keys.Feed('x');
  ASSERT_TRUE(key);
  EXPECT_EQ(key->character, U'x');
}

TEST(LineEditor, BreakLeavesCursorAfterTheText) {
  LineEditor editor(80, 8);
  KeyDecoder keys;
  Typed typed = Type(editor, keys, "abc\x1b[D\x1b[D\x03");
  EXPECT_EQ(typed.outcome, LineEditor::Outcome::kBreak);
  EXPECT_EQ(typed.echo, "abc\x1b[11G\x1b[10G\x1b[12G");
  EXPECT_EQ(editor.Text(), "abc");
}

// A terminal with deferred wrap, as xterm and the Linux console behave: it
// shows what the echoed bytes do to the screen. Moving below the last row the
// terminal ever reached is a fault, since at the bottom of the screen the
// cursor cannot go there.
class ScreenModel {
 public:
  explicit ScreenModel(int width) : width_(width), rows_(1, Blank()) {}

  void Feed(std::string_view bytes) {
    utf8::Decoder text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = Sequence(bytes, i);
      } else if (b == '\r') {
        col_ = 0, pending_ = false;
      } else if (b == '\n') {
        pending_ = false;
        if (++row_ == static_cast<int>(rows_.size())) rows_.push_back(Blank());
      } else if (b == '\a') {
      } else if (std::optional<char32_t> cp = text.Feed(b)) {
        Put(*cp);
      }
    }
  }

  // Offset of the cursor from the first row; a pending wrap counts as the
  // next column.
  int CursorOffset() const { return row_ * width_ + col_ + (pending_ ? 1 : 0); }
  int Row() const { return row_; }
  int Col() const { return col_; }

  // Everything on the screen from the first row, trailing blanks dropped.
  std::u32string Content() const {
    std::u32string all;
    for (const std::u32string& r : rows_) all += r;
    return all.substr(0, all.find_last_not_of(U' ') + 1);
  }

 private:
  std::u32string Blank() const { return std::u32string(width_, U' '); }

  void Put(char32_t cp) {
    if (pending_) {
      col_ = 0, pending_ = false;
      if (++row_ == static_cast<int>(rows_.size())) rows_.push_back(Blank());
    }
    rows_[row_][col_] = cp;
    if (col_ == width_ - 1) {
      pending_ = true;
    } else {
      ++col_;
    }
  }

  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    EXPECT_EQ(bytes.substr(i + 1, 1), "[");
    std::size_t end = i + 2;
    int n = 0;
    bool has_n = false;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') {
      n = n * 10 + (bytes[end++] - '0');
      has_n = true;
    }
    char final_byte = end < bytes.size() ? bytes[end] : '?';
    pending_ = false;
    switch (final_byte) {
      case 'A': row_ -= has_n ? n : 1; break;
      case 'B': row_ += has_n ? n : 1; break;
      case 'G': col_ = (has_n ? n : 1) - 1; break;
      case 'J':
        for (int r = row_; r < static_cast<int>(rows_.size()); ++r) {
          for (int c = r == row_ ? col_ : 0; c < width_; ++c) rows_[r][c] = U' ';
        }
        break;
      default: ADD_FAILURE() << "unexpected sequence ending in " << final_byte;
    }
    EXPECT_GE(row_, 0);
    EXPECT_LT(row_, static_cast<int>(rows_.size())) << "moved below the rows written";
    EXPECT_TRUE(col_ >= 0 && col_ < width_);
    return end;
  }

  int width_;
  std::vector<std::u32string> rows_;
  int row_ = 0, col_ = 0;
  bool pending_ = false;
};

// Random edits on narrow terminals, prompts that wrap or fill their row: the
// screen must always show the prompt and the line, with the cursor on the
// edited character, and Enter must leave the cursor below the text.
TEST(LineEditor, ScreenFollowsRandomEditsOnNarrowTerminals) {
  const std::vector<std::string> key_bytes = {
      "a", "b", "\xe2\x89\xa5", "\xc3\xa9", "\x7f", "\x1b[3~", "\x1b[D", "\x1b[C", "\x1b[H", "\x1b[F"};
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 400; ++trial) {
    int width = 2 + static_cast<int>(random() % 14);
    int prompt = static_cast<int>(random() % 40);
    ScreenModel screen(width);
    screen.Feed(std::string(prompt, 'p'));
    LineEditor editor(width, prompt);
    KeyDecoder keys;
    std::u32string expected_prompt(prompt, U'p');
    for (int step = 0; step < 60; ++step) {
      Typed typed = Type(editor, keys, key_bytes[random() % key_bytes.size()]);
      screen.Feed(typed.echo);
      std::u32string line;
      std::string text = editor.Text();
      utf8::Decoder d;
      for (char c : text) {
        if (auto cp = d.Feed(static_cast<unsigned char>(c))) line += *cp;
      }
      ASSERT_EQ(screen.Content(), expected_prompt + line)
          << "width " << width << " prompt " << prompt << " step " << step;
      ASSERT_EQ(screen.CursorOffset(), prompt + editor.Cursor())
          << "width " << width << " prompt " << prompt << " step " << step;
    }
    int end = prompt + editor.Length();
    Typed entered = Type(editor, keys, "\r");
    screen.Feed(entered.echo);
    ASSERT_EQ(entered.outcome, LineEditor::Outcome::kEntered);
    EXPECT_EQ(screen.Col(), 0);
    EXPECT_EQ(screen.Row(), end == 0 ? 1 : (end - 1) / width + 1) << "width " << width;
  }
}

}  // namespace
}  // namespace morvane
