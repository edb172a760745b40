#include "platform/line_editor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console_keys.h"
#include "platform/utf8.h"
#include "tests/support/screen_model.h"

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

LineEditor MakeEditor(int width, int on_row, std::vector<std::string> earlier = {},
                      bool plain = false, std::string_view line_end = "\r\n") {
  return LineEditor({width, line_end, plain}, std::string(on_row, 'p'), std::move(earlier));
}

struct EditCase {
  const char* name;
  int width;
  int on_row;  // characters of the prompt already on the row
  std::string keys;
  std::string line;
  std::string echo;
  std::vector<std::string> earlier = {};  // answers given before, oldest first
  bool plain = false;                     // a terminal without cursor movement
  std::string_view line_end = "\r\n";
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditTable : public testing::TestWithParam<EditCase> {};

TEST_P(EditTable, GivesLineAndEcho) {
  const EditCase& c = GetParam();
  LineEditor editor = MakeEditor(c.width, c.on_row, c.earlier, c.plain, c.line_end);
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
        EditCase{"BackspaceOnEmptyLine", 80, 8,
                 "\x7f\x7f"
                 "a\r",
                 "a", "a\r\n"},
        EditCase{"LeftThenInsert", 80, 8, "ac\x1b[Db\r", "abc",
                 "ac\x1b[10Gbc\x1b[J\x1b[11G\x1b[12G\r\n"},
        EditCase{"HomeDeleteEnd", 80, 8, "abc\x1b[H\x1b[3~\x1b[F\r", "bc",
                 "abc\x1b[9Gbc\x1b[J\x1b[9G\x1b[11G\r\n"},
        EditCase{"Ss3HomeAndTildeEnd", 80, 0, "ab\x1bOHx\x1b[4~\r", "xab",
                 "ab\x1b[1Gxab\x1b[J\x1b[2G\x1b[4G\r\n"},
        EditCase{"RightAtEndDoesNothing", 80, 0, "ab\x1b[C\x1bOC\r", "ab", "ab\r\n"},
        // Up and Down with no earlier answer, Shift+Left, F5, a private mode,
        // F1, Alt+Left: nothing happens.
        EditCase{"EscapeSequencesSwallowed", 80, 8,
                 "a\x1b[A\x1b[B\x1b[1;2D\x1b[15~\x1b[?25h\x1bOP\x1b\x1b[Db\r", "ab", "ab\r\n"},
        EditCase{"AltKeysSwallowed", 80, 8,
                 "a\x1bx\x1b\xc3\xa9"
                 "b\r",
                 "ab", "ab\r\n"},
        // Ctrl+\, Tab, Ctrl+G, Ctrl+_ and Ctrl+D at the end of a line.
        EditCase{"ControlKeysSwallowed", 80, 8,
                 "a\x1c\t\x07\x1f\x04"
                 "b\r",
                 "ab", "ab\r\n"},
        EditCase{"CtrlAStartCtrlEEnd", 80, 8,
                 "bc\x01"
                 "a\x05"
                 "d\r",
                 "abcd", "bc\x1b[9Gabc\x1b[J\x1b[10G\x1b[12Gd\r\n"},
        EditCase{"CtrlBLeftCtrlFRight", 80, 8,
                 "ac\x02"
                 "b\x06\x06\r",
                 "abc", "ac\x1b[10Gbc\x1b[J\x1b[11G\x1b[12G\r\n"},
        EditCase{"AltBAltFByWords", 80, 8,
                 "one two\x1b"
                 "b\x1b"
                 "bx\x1b"
                 "f\x1b"
                 "fy\r",
                 "xone twoy", "one two\x1b[13G\x1b[9Gxone two\x1b[J\x1b[10G\x1b[13G\x1b[17Gy\r\n"},
        EditCase{"CtrlAndAltArrowsByWords", 80, 8, "ab cd\x1b[1;5Dx\x1b[1;3C!\r", "ab xcd!",
                 "ab cd\x1b[12Gxcd\x1b[J\x1b[13G\x1b[15G!\r\n"},
        EditCase{"CtrlUKillsToStart", 80, 8, "abcd\x1b[D\x1b[D\x15\r", "cd",
                 "abcd\x1b[12G\x1b[11G\x1b[9Gcd\x1b[J\x1b[9G\x1b[11G\r\n"},
        EditCase{"CtrlKKillsToEnd", 80, 8, "abcd\x1b[D\x1b[D\x0b\r", "ab",
                 "abcd\x1b[12G\x1b[11G\x1b[J\r\n"},
        EditCase{"CtrlWKillsBlankDelimitedWords", 80, 8, "1 22 333\x17\x17x\r", "1 x",
                 "1 22 333\x1b[14G\x1b[J\x1b[11G\x1b[Jx\r\n"},
        EditCase{"CtrlDDeletesUnderTheCursor", 80, 8, "abc\x01\x04\r", "bc",
                 "abc\x1b[9Gbc\x1b[J\x1b[9G\x1b[11G\r\n"},
        // The line is drawn again on the next row, the cursor where it was.
        EditCase{"CtrlLRedrawsPromptAndLine", 80, 8, "ab\x1b[D\x0cx\r", "axb",
                 "ab\x1b[10G\x1b[11G\r\n\r\x1b[Jppppppppab\x1b[10Gxb\x1b[J\x1b[11G\x1b[12G\r\n"},
        // ESC and then Enter is Enter, not Alt+Enter.
        EditCase{"EscapeThenEnterIsEnter", 80, 8, "ab\x1b\r", "ab", "ab\r\n"},
        // Up twice past the oldest, Down back to the line being typed.
        EditCase{"UpAndDownWalkEarlierAnswers",
                 80,
                 8,
                 "typed\x1b[A\x1b[A\x1b[A\x1b[B\x1b[B\x1b[B!\r",
                 "typed!",
                 "typed\x1b[9Gsecond\x1b[J\x1b[9Gfirst\x1b[J\x1b[9Gsecond\x1b[J\x1b[9Gtyped"
                 "\x1b[J!\r\n",
                 {"first", "second"}},
        EditCase{"CtrlPAndCtrlNWalkToo",
                 80,
                 8,
                 "\x10\x10\x0e"
                 "2\r",
                 "b2",
                 "b\x1b[J\x1b[9Ga\x1b[J\x1b[9Gb\x1b[J2\r\n",
                 {"a", "b"}},
        EditCase{"RecalledFullLineRefusesKeysWithBell",
                 80,
                 8,
                 "\x1b[Ax\x7fy\r",
                 std::string(254, 'h') + "y",
                 std::string(255, 'h') + "\x1b[J\a\x1b[23G\x1b[Jy\r\n",
                 {std::string(255, 'h')}},
        EditCase{"RecalledOverlongLineIsCut",
                 80,
                 0,
                 "\x1b[A\r",
                 std::string(255, 'h'),
                 std::string(255, 'h') + "\x1b[J\r\n",
                 {std::string(300, 'h')}},
        // Where the terminal adds the carriage return, the editor does not.
        EditCase{.name = "LineFeedAloneWhereTheTerminalAddsTheReturn",
                 .width = 10,
                 .on_row = 8,
                 .keys = "abcd\x7f\x7f\x7f\r",
                 .line = "a",
                 .echo = "abcd\x1b[2G\x1b[J\x1b[1G\x1b[J\x1b[1A\x1b[10G\x1b[J\n",
                 .line_end = "\n"},
        // A dumb terminal: Backspace erases, the other editing keys do nothing.
        EditCase{.name = "PlainTerminalBackspaceOnly",
                 .width = 80,
                 .on_row = 8,
                 .keys = "abc\x7f\x1b[D\x01\x1b[A\x15\x0b\x17"
                         "d\r",
                 .line = "abd",
                 .echo = "abc\b \bd\r\n",
                 .earlier = {"old"},
                 .plain = true},
        EditCase{.name = "PlainTerminalCtrlLWritesPromptAndLineAgain",
                 .width = 80,
                 .on_row = 8,
                 .keys = "ab\x0c\r",
                 .line = "ab",
                 .echo = "ab\r\n\rppppppppab\r\n",
                 .plain = true},
        EditCase{.name = "PlainTerminalFullLineRings",
                 .width = 80,
                 .on_row = 0,
                 .keys = std::string(255, 'a') + "b\r",
                 .line = std::string(255, 'a'),
                 .echo = std::string(255, 'a') + "\a\r\n",
                 .plain = true},
        EditCase{"Utf8BackspaceTakesWholeCharacter", 80, 8, "x\xe2\x89\xa5\x7f\r", "x",
                 "x\xe2\x89\xa5\x1b[10G\x1b[J\r\n"},
        EditCase{"InvalidUtf8Dropped", 80, 0,
                 "a\x80\xc0\xaf"
                 "b\r",
                 "ab", "ab\r\n"},
        EditCase{"FullLineRingsPerRefusedKey", 80, 0,
                 std::string(255, 'a') + "b\xe2\x89\xa5\x7f"
                                         "c\r",
                 std::string(254, 'a') + "c",
                 std::string(255, 'a') + "\a\a\x1b[15G\x1b[J"
                                         "c\r\n"},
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

// A flood of digits in a sequence must not overflow the key number (the
// sanitizer build would abort with the terminal raw); such a sequence is no
// key, and the decoder goes on as before. Leading zeros still read as the
// small number they are.
TEST(KeyDecoder, HugeSequenceNumbersSaturate) {
  struct Case {
    std::string bytes;
    std::optional<KeyKind> last;
  };
  const Case cases[] = {
      {"\x1b[" + std::string(40, '9') + "D", std::nullopt},
      {"\x1b[2147483648~", std::nullopt},
      {"\x1b[1;" + std::string(30, '7') + "C", std::nullopt},
      {"\x1b[" + std::string(30, '9') + ";5D", std::nullopt},
      {"\x1b[" + std::string(30, '0') + "3~", KeyKind::kDelete},
      {"\x1b[1;" + std::string(20, '0') + "5D", KeyKind::kWordLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    KeyDecoder keys;
    std::optional<Key> key;
    for (char b : c.bytes) key = keys.Feed(static_cast<unsigned char>(b));
    EXPECT_EQ(key.has_value(), c.last.has_value());
    if (key && c.last) {
      EXPECT_EQ(key->kind, *c.last);
    }
    EXPECT_FALSE(keys.Unfinished());
    std::optional<Key> next = keys.Feed('x');
    ASSERT_TRUE(next);
    EXPECT_EQ(next->character, U'x');
  }
}

// ESC and right after it Enter or Ctrl+C, also after a second ESC: the key
// itself, not an Alt combination to drop.
TEST(KeyDecoder, EnterAndBreakAfterEscapeAreKept) {
  for (const std::string bytes : {"\x1b\r", "\x1b\x1b\r", "\x1b\x03", "\x1b\x1b\x03", "\x1bO\r"}) {
    SCOPED_TRACE(bytes);
    KeyDecoder keys;
    std::optional<Key> key;
    for (char b : bytes) key = keys.Feed(static_cast<unsigned char>(b));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->kind, bytes.back() == '\r' ? KeyKind::kEnter : KeyKind::kBreak);
  }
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
  LineEditor editor = MakeEditor(80, 8);
  KeyDecoder keys;
  Typed typed = Type(editor, keys, "abc\x1b[D\x1b[D\x03");
  EXPECT_EQ(typed.outcome, LineEditor::Outcome::kBreak);
  EXPECT_EQ(typed.echo, "abc\x1b[11G\x1b[10G\x1b[12G");
  EXPECT_EQ(editor.Text(), "abc");
}

std::u32string CodePoints(const std::string& text) {
  std::u32string out;
  utf8::Decoder d;
  for (char c : text) {
    if (auto cp = d.Feed(static_cast<unsigned char>(c))) out += *cp;
  }
  return out;
}

// Random edits on narrow terminals, prompts that wrap or fill their row,
// earlier answers recalled: the screen must always show the prompt and the
// line, with the cursor on the edited character, and Enter must leave the
// cursor below the text. Now and then the program is stopped and continued,
// perhaps at another width: the prompt and line drawn afresh on an empty
// screen must look the same.
TEST(LineEditor, ScreenFollowsRandomEditsOnNarrowTerminals) {
  const std::vector<std::string> key_bytes = {"a",
                                              "b",
                                              " ",
                                              "\xe2\x89\xa5",
                                              "\xc3\xa9",
                                              "\x7f",
                                              "\x1b[3~",
                                              "\x1b[D",
                                              "\x1b[C",
                                              "\x1b[H",
                                              "\x1b[F",
                                              "\x01",
                                              "\x05",
                                              "\x02",
                                              "\x06",
                                              "\x1b"
                                              "b",
                                              "\x1b"
                                              "f",
                                              "\x15",
                                              "\x0b",
                                              "\x17",
                                              "\x04",
                                              "\x1b[A",
                                              "\x1b[B"};
  const std::vector<std::string> earlier = {"x", "", "a b\xe2\x89\xa5 c", std::string(37, 'h')};
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 400; ++trial) {
    int width = 2 + static_cast<int>(random() % 14);
    int prompt = static_cast<int>(random() % 40);
    auto screen = std::make_unique<ScreenModel>(width);
    screen->Feed(std::string(prompt, 'p'));
    LineEditor editor = MakeEditor(width, prompt, earlier);
    KeyDecoder keys;
    std::u32string expected_prompt(prompt, U'p');
    for (int step = 0; step < 60; ++step) {
      std::string echo;
      if (random() % 20 == 0) {
        width = 2 + static_cast<int>(random() % 14);
        screen = std::make_unique<ScreenModel>(width);
        editor.DrawAfresh(width, echo);
      } else {
        std::string key = key_bytes[random() % key_bytes.size()];
        if (key == "\x04" && editor.Length() == 0) key = "a";  // it would end the input
        Typed typed = Type(editor, keys, key);
        ASSERT_EQ(typed.outcome, LineEditor::Outcome::kEditing);
        echo = typed.echo;
      }
      screen->Feed(echo);
      std::u32string shown = expected_prompt + CodePoints(editor.Text());
      shown.erase(shown.find_last_not_of(U' ') + 1);  // blanks at the end do not show
      ASSERT_EQ(screen->Content(), shown)
          << "width " << width << " prompt " << prompt << " step " << step;
      ASSERT_EQ(screen->CursorOffset(), prompt + editor.Cursor())
          << "width " << width << " prompt " << prompt << " step " << step;
    }
    int end = prompt + editor.Length();
    Typed entered = Type(editor, keys, "\r");
    screen->Feed(entered.echo);
    ASSERT_EQ(entered.outcome, LineEditor::Outcome::kEntered);
    EXPECT_EQ(screen->Col(), 0);
    EXPECT_EQ(screen->Row(), end == 0 ? 1 : (end - 1) / width + 1) << "width " << width;
  }
}

// Ctrl+D ends the input only on an empty line; Ctrl+Z leaves the cursor
// below the text, wherever it stood in it.
TEST(LineEditor, EndOfInputAndSuspendKeys) {
  KeyDecoder keys;
  LineEditor empty = MakeEditor(80, 8);
  EXPECT_EQ(Type(empty, keys, "\x04").outcome, LineEditor::Outcome::kEndOfInput);
  LineEditor emptied = MakeEditor(80, 8);
  EXPECT_EQ(Type(emptied, keys, "ab\x7f\x7f\x04").outcome, LineEditor::Outcome::kEndOfInput);

  LineEditor typed = MakeEditor(10, 8);
  Typed suspended = Type(typed, keys, "abcd\x1b[H\x1a");
  EXPECT_EQ(suspended.outcome, LineEditor::Outcome::kSuspend);
  ScreenModel screen(10);
  screen.Feed(std::string(8, 'p') + suspended.echo);
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Col(), 0);
  EXPECT_EQ(typed.Cursor(), 0) << "the cursor's place in the text is kept";
}

// A resize keeps a line that fits on one row in place; a longer one is drawn
// on the row below, since the terminal may have rewrapped the old rows.
TEST(LineEditor, ResizeRedrawsInPlaceOnlyWhatFitsOneRow) {
  KeyDecoder keys;
  LineEditor short_line = MakeEditor(20, 5);
  Type(short_line, keys, "abc\x1b[D");
  std::string echo;
  short_line.Resize(30, echo);
  EXPECT_EQ(echo, "\r\x1b[Jpppppabc\x1b[8G");

  LineEditor long_line = MakeEditor(20, 5);
  Type(long_line, keys, std::string(20, 'x') + "\x01");
  echo.clear();
  long_line.Resize(40, echo);
  EXPECT_EQ(echo, "\r\n\r\x1b[Jppppp" + std::string(20, 'x') + "\x1b[6G");
  echo.clear();
  long_line.Resize(40, echo);
  EXPECT_EQ(echo, "") << "no change, nothing drawn";
}

}  // namespace
}  // namespace morvane
