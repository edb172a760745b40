// Any bytes typed on a terminal, through the key decoder into the answer-line
// editor: nothing may crash or overflow, the line never passes 255
// characters, and the screen the echo draws always shows the prompt and the
// line with the cursor on the character being edited.
//
// Input: byte 0 picks the width (1 to 64 columns) and whether the terminal
// is a plain one, byte 1 the prompt's length; the rest are the keys, where
// 0xFE followed by a byte stands for the window's being resized to that
// width and 0xFD for a stop and a continue.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/console.h"
#include "platform/console_keys.h"
#include "platform/line_editor.h"
#include "platform/utf8.h"
#include "tests/support/screen_model.h"

namespace morvane {
namespace {

constexpr unsigned char kResize = 0xFE;
constexpr unsigned char kStopAndContinue = 0xFD;

void Broken(const char* what) { FuzzCheck(false, what); }

// The terminal the editor draws on: LF is the editor's line end here, and
// the driver returns the cursor with it.
ScreenModel NewScreen(int width) {
  return ScreenModel(width, {.newline_returns = true, .answer_line_only = true}, Broken);
}

// What the editor writes goes to the screen as valid UTF-8 only; `text`
// follows the screen's bytes, a character at a time.
void Show(ScreenModel& screen, utf8::Decoder& text, std::string_view echo) {
  for (char c : echo) {
    if (!text.Feed(static_cast<unsigned char>(c)))
      FuzzCheck(text.InCharacter(), "the echo holds only valid UTF-8");
  }
  screen.Feed(echo);
}

std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  utf8::Decoder decoder;
  for (char c : text) {
    if (std::optional<char32_t> cp = decoder.Feed(static_cast<unsigned char>(c))) out += *cp;
  }
  return out;
}

// The screen shows the prompt and the line (blanks at the end do not show),
// the cursor on the character being edited.
void CheckScreen(const ScreenModel& screen, const LineEditor& editor, int prompt) {
  FuzzCheck(editor.Length() <= Console::kMaxLine, "the line never holds more than 255 characters");
  FuzzCheck(editor.Cursor() >= 0 && editor.Cursor() <= editor.Length(),
            "the cursor stays within the line");
  std::u32string shown = std::u32string(prompt, U'p') + CodePoints(editor.Text());
  shown.erase(shown.find_last_not_of(U' ') + 1);
  FuzzCheck(screen.Content() == shown, "the screen shows the prompt and the line");
  FuzzCheck(screen.CursorOffset() == prompt + editor.Cursor(),
            "the cursor stands where the text says");
}

// The line drawn again on an empty screen of `width` columns; the row below
// that a resize may move to first is not part of the picture.
ScreenModel Redrawn(int width, utf8::Decoder& text, std::string_view echo) {
  if (echo.substr(0, 1) == "\n") echo.remove_prefix(1);
  ScreenModel screen = NewScreen(width);
  text.Reset();
  Show(screen, text, echo);
  return screen;
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  int width = 1 + (data[0] & 0x3F);
  const bool plain = (data[0] & 0x40) != 0;
  const int prompt = data[1] % 200;
  const std::vector<std::string> earlier = {"1000", "a b\xe2\x89\xa5 c", std::string(255, 'h'), ""};
  const std::string row_text(prompt, 'p');
  LineEditor editor({width, "\n", plain}, row_text, earlier);
  KeyDecoder keys;
  ScreenModel screen = NewScreen(width);
  utf8::Decoder text;
  Show(screen, text, row_text);
  for (std::size_t i = 2; i < size; ++i) {
    std::string echo;
    if (data[i] == kResize && i + 1 < size) {
      width = 1 + (data[++i] & 0x3F);
      editor.Resize(width, echo);
      if (!plain && !echo.empty()) screen = Redrawn(width, text, echo);
    } else if (data[i] == kStopAndContinue) {
      editor.DrawAfresh(width, echo);
      screen = Redrawn(width, text, echo);
    } else if (std::optional<Key> key = keys.Feed(data[i])) {
      const LineEditor::Outcome outcome = editor.Apply(*key, echo);
      const std::size_t afresh = echo.find("\r\x1b[J");
      if (key->kind == KeyKind::kRedraw && afresh != std::string::npos) {
        // Ctrl+L draws the line again below: only that picture counts.
        screen = Redrawn(width, text, std::string_view(echo).substr(afresh));
      } else {
        Show(screen, text, echo);
      }
      if (plain) {
        FuzzCheck(echo.find('\x1b') == std::string::npos, "a plain terminal gets no sequence");
      }
      if (outcome != LineEditor::Outcome::kEditing) {
        FuzzCheck(outcome != LineEditor::Outcome::kEndOfInput || editor.Length() == 0,
                  "Ctrl+D ends the input only on an empty line");
        return;
      }
    }
    if (!plain) CheckScreen(screen, editor, prompt);
  }
}

}  // namespace
}  // namespace morvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvane::Run(data, size);
  return 0;
}
