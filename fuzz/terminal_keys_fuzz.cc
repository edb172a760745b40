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

namespace morvane {
namespace {

constexpr unsigned char kResize = 0xFE;
constexpr unsigned char kStopAndContinue = 0xFD;

// A terminal with deferred wrap that knows only what the editor writes.
class Screen {
 public:
  explicit Screen(int width) : width_(width), rows_(1, Blank()) {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = Sequence(bytes, i);
      } else if (b == '\r') {
        col_ = 0;
        pending_ = false;
      } else if (b == '\n') {
        // The editor's line end is LF alone here: the terminal returns too.
        col_ = 0;
        pending_ = false;
        NextRow();
      } else if (b == '\a') {
      } else if (std::optional<char32_t> cp = text_.Feed(b)) {
        Put(*cp);
      } else {
        FuzzCheck(text_.InCharacter(), "the echo holds only valid UTF-8");
      }
    }
  }

  int CursorOffset() const { return row_ * width_ + col_ + (pending_ ? 1 : 0); }

  std::u32string Content() const {
    std::u32string all;
    for (const std::u32string& r : rows_) all += r;
    return all.substr(0, all.find_last_not_of(U' ') + 1);
  }

 private:
  std::u32string Blank() const { return std::u32string(width_, U' '); }

  void NextRow() {
    if (++row_ == static_cast<int>(rows_.size())) rows_.push_back(Blank());
  }

  void Put(char32_t cp) {
    if (pending_) {
      col_ = 0;
      pending_ = false;
      NextRow();
    }
    rows_[row_][col_] = cp;
    if (col_ == width_ - 1) {
      pending_ = true;
    } else {
      ++col_;
    }
  }

  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    FuzzCheck(i + 1 < bytes.size() && bytes[i + 1] == '[', "every sequence is a CSI");
    std::size_t end = i + 2;
    int n = 0;
    bool has_n = false;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') {
      n = n * 10 + (bytes[end++] - '0');
      has_n = true;
      FuzzCheck(n < 100000, "a cursor movement stays within the screen");
    }
    FuzzCheck(end < bytes.size(), "a sequence is written whole");
    pending_ = false;
    switch (bytes[end]) {
      case 'A':
        row_ -= has_n ? n : 1;
        break;
      case 'B':
        row_ += has_n ? n : 1;
        break;
      case 'G':
        col_ = (has_n ? n : 1) - 1;
        break;
      case 'J':
        for (int r = row_; r < static_cast<int>(rows_.size()); ++r) {
          for (int c = r == row_ ? col_ : 0; c < width_; ++c) rows_[r][c] = U' ';
        }
        break;
      default:
        FuzzCheck(false, "only the editor's own sequences are written");
    }
    FuzzCheck(row_ >= 0 && row_ < static_cast<int>(rows_.size()),
              "the cursor never leaves the rows written");
    FuzzCheck(col_ >= 0 && col_ < width_, "the cursor never leaves the row");
    return end;
  }

  int width_;
  std::vector<std::u32string> rows_;
  int row_ = 0;
  int col_ = 0;
  bool pending_ = false;
  utf8::Decoder text_;
};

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
void CheckScreen(const Screen& screen, const LineEditor& editor, int prompt) {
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
Screen Redrawn(int width, std::string_view echo) {
  if (echo.substr(0, 1) == "\n") echo.remove_prefix(1);
  Screen screen(width);
  screen.Feed(echo);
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
  Screen screen(width);
  screen.Feed(row_text);
  for (std::size_t i = 2; i < size; ++i) {
    std::string echo;
    if (data[i] == kResize && i + 1 < size) {
      width = 1 + (data[++i] & 0x3F);
      editor.Resize(width, echo);
      if (!plain && !echo.empty()) screen = Redrawn(width, echo);
    } else if (data[i] == kStopAndContinue) {
      editor.DrawAfresh(width, echo);
      screen = Redrawn(width, echo);
    } else if (std::optional<Key> key = keys.Feed(data[i])) {
      const LineEditor::Outcome outcome = editor.Apply(*key, echo);
      const std::size_t afresh = echo.find("\r\x1b[J");
      if (key->kind == KeyKind::kRedraw && afresh != std::string::npos) {
        // Ctrl+L draws the line again below: only that picture counts.
        screen = Redrawn(width, std::string_view(echo).substr(afresh));
      } else {
        screen.Feed(echo);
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
