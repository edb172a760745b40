// The console on a terminal. Output goes straight to the file descriptor, so
// nothing waits in a buffer when a signal ends the program. Answer lines are
// edited in raw mode (see line_editor.h for the bytes it writes); besides
// those, this file writes:
//   ESC [ H ESC [ 2 J   clear the screen, cursor top left (line feeds on a
//                       terminal without cursor movement)
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_column.h"
#include "platform/console_keys.h"
#include "platform/line_editor.h"
#include "platform/signal_sets.h"
#include "platform/signals.h"

namespace morvane {
namespace {

constexpr int kLoneEscapeMilliseconds = 100;
constexpr long kPauseBeforeKeyNanoseconds = 500'000'000;
constexpr int kRowsWithoutSize = 24;
constexpr std::size_t kAnswersKeptPerQuestion = 200;

void RestoreAtExit() { RestoreRegisteredTerminal(); }

// A terminal that cannot move the cursor: TERM unset, empty or "dumb".
bool IsPlainTerminal() {
  const char* term = std::getenv("TERM");
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

// Raw mode for as long as it lives: keys arrive one by one, unechoed, and
// Ctrl+C, Ctrl+Z and Ctrl+\ arrive as bytes instead of signals. Output keeps
// its post-processing, so that text another program (a tee on the terminal)
// writes meanwhile still returns the carriage at each line end. The settings
// found on entry are put back by the destructor, by the signal handlers when
// a signal ends or stops the program, or at exit.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    active_ = tcgetattr(fd_, &original_) == 0;
    if (!active_) return;
    struct termios raw = original_;
    raw.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    RegisterTerminalToRestore(fd_, &original_, &raw);
    tcsetattr(fd_, TCSANOW, &raw);
  }
  ~RawMode() {
    if (!active_) return;
    RegisterTerminalToRestore(-1, nullptr, nullptr);
    tcsetattr(fd_, TCSANOW, &original_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // The line end the editor writes: LF alone where the terminal itself puts
  // the carriage return before it.
  std::string_view LineEnd() const {
    bool adds_return = !active_ || ((original_.c_oflag & OPOST) && (original_.c_oflag & ONLCR));
    return adds_return ? "\n" : "\r\n";
  }

 private:
  int fd_;
  bool active_;
  struct termios original_;
};

// While it lives, a continue or a change of the window's size is taken only
// in the wait for a key (see WaitForInput), so none is missed between a look
// at the flags and the wait.
class RedrawSignalsHeld {
 public:
  RedrawSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    AddRedrawSignals(held);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~RedrawSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  RedrawSignalsHeld(const RedrawSignalsHeld&) = delete;
  RedrawSignalsHeld& operator=(const RedrawSignalsHeld&) = delete;
  const sigset_t& Before() const { return before_; }

 private:
  sigset_t before_;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; there is no one to tell
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

struct winsize WindowSize(int out_fd, int in_fd) {
  struct winsize size {};
  if (ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size;
  if (ioctl(in_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size;
  return winsize{};
}

void Pause(long nanoseconds) {
  struct timespec left {
    0, nanoseconds
  };
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

class TerminalConsole final : public Console {
 public:
  // Raw from the start to the end: a key typed while the program works
  // between two answers is neither echoed nor acted on by the terminal, and
  // waits to be read as the next answer's.
  TerminalConsole(int in_fd, int out_fd)
      : in_(in_fd), out_(out_fd), plain_(IsPlainTerminal()), raw_(in_fd) {
    static const bool net_installed = std::atexit(RestoreAtExit) == 0;
    (void)net_installed;
  }

  void Write(std::string_view utf8) override {
    Follow(utf8);
    WriteAll(out_, utf8);
  }

  int Column() const override { return column_.Column(kWidth); }

  void ClearScreen() override {
    if (plain_) {
      int rows = WindowSize(out_, in_).ws_row;
      WriteAll(out_, std::string(rows > 0 ? rows : kRowsWithoutSize, '\n'));
    } else {
      WriteAll(out_, "\x1b[H\x1b[2J");
    }
    column_.NewLine();
    row_text_.clear();
  }

  std::string ReadLine(std::string_view question) override {
    RedrawSignalsHeld held;
    TakeContinued();  // the prompt is being shown now
    TakeWindowChanged();
    std::vector<std::string>& earlier = answers_[std::string(question)];
    LineEditor editor({Width(), raw_.LineEnd(), plain_}, row_text_, earlier);
    for (;;) {
      ShowAgainIfNeeded(editor);
      unsigned char byte;
      Input input = NextByte(byte, held.Before());
      if (input == Input::kInterrupted) continue;
      if (input == Input::kGone) {
        Follow(editor.Text());
        throw EndOfInput{};
      }
      std::optional<Key> key = keys_.Feed(byte);
      if (!key) continue;
      std::string echo;
      LineEditor::Outcome outcome = editor.Apply(*key, echo);
      WriteAll(out_, echo);
      switch (outcome) {
        case LineEditor::Outcome::kEditing:
          break;
        case LineEditor::Outcome::kEntered:
          column_.NewLine();
          row_text_.clear();
          Remember(earlier, editor.Text());
          return editor.Text();
        case LineEditor::Outcome::kBreak:
          Follow(editor.Text());
          Write("*Break*");
          throw BreakKey{};
        case LineEditor::Outcome::kEndOfInput:
          throw EndOfInput{};
        case LineEditor::Outcome::kSuspend:
          // Continuing shows the line again; where stopping is ignored, now.
          // The stop comes before any key typed after Ctrl+Z is taken.
          if (SuspendProgram()) {
            LetSignalsIn(held.Before());
          } else {
            std::string again;
            editor.DrawAfresh(Width(), again);
            WriteAll(out_, again);
          }
          break;
      }
    }
  }

  void AwaitAnyKey() override {
    // The pause lets a key still held from typing go by; then only a key
    // pressed after the report counts.
    Pause(kPauseBeforeKeyNanoseconds);
    tcflush(in_, TCIFLUSH);
    unread_.clear();
    keys_.Reset();
    char bytes[64];
    while (read(in_, bytes, sizeof bytes) < 0 && errno == EINTR) {
    }
    // The rest of a key that sends several bytes must not reach the shell.
    tcflush(in_, TCIFLUSH);
  }

 private:
  enum class Input { kByte, kInterrupted, kGone };

  // Keeps the column and the row's text up to date with what was shown.
  void Follow(std::string_view utf8) {
    column_.Advance(utf8);
    std::size_t line_end = utf8.find_last_of("\r\n");
    if (line_end == std::string_view::npos) {
      row_text_ += utf8;
    } else {
      row_text_ = utf8.substr(line_end + 1);
    }
  }

  int Width() const {
    int columns = WindowSize(out_, in_).ws_col;
    return columns > 0 ? columns : kWidth;
  }

  // After a stop and a continue the shell's messages stand where the line
  // was; after a change of size the line is laid out at the new width.
  void ShowAgainIfNeeded(LineEditor& editor) {
    bool continued = TakeContinued();
    bool resized = TakeWindowChanged();
    std::string echo;
    if (continued) {
      editor.DrawAfresh(Width(), echo);
    } else if (resized) {
      editor.Resize(Width(), echo);
    }
    WriteAll(out_, echo);
  }

  static void Remember(std::vector<std::string>& earlier, const std::string& answer) {
    if (answer.empty() || (!earlier.empty() && earlier.back() == answer)) return;
    if (earlier.size() == kAnswersKeptPerQuestion) earlier.erase(earlier.begin());
    earlier.push_back(answer);
  }

  // The next byte typed. `wait_mask` lets the redraw signals in while the
  // program waits, and only then.
  Input NextByte(unsigned char& byte, const sigset_t& wait_mask) {
    if (unread_.empty()) {
      // A lone ESC key: nothing follows it soon, so it is not a sequence.
      if (keys_.Unfinished()) {
        int ready = WaitForInput(kLoneEscapeMilliseconds, wait_mask);
        if (ready < 0) return Input::kInterrupted;
        if (ready == 0) keys_.Reset();
      }
      if (WaitForInput(-1, wait_mask) < 0) return Input::kInterrupted;
      Input filled = Fill();
      if (filled != Input::kByte) return filled;
    }
    byte = static_cast<unsigned char>(unread_.front());
    unread_.erase(0, 1);
    return Input::kByte;
  }

  // 1 when there is input (or the terminal has gone), 0 after `milliseconds`
  // (-1: no limit), -1 when a signal came first.
  int WaitForInput(int milliseconds, const sigset_t& wait_mask) {
    struct pollfd wait_for {
      in_, POLLIN, 0
    };
    struct timespec limit {
      milliseconds / 1000, (milliseconds % 1000) * 1'000'000L
    };
    int ready = ppoll(&wait_for, 1, milliseconds < 0 ? nullptr : &limit, &wait_mask);
    if (ready < 0) return errno == EINTR ? -1 : 1;  // any other failure: let read tell
    return ready;
  }

  // Takes the signals held back that are pending, without waiting.
  static void LetSignalsIn(const sigset_t& wait_mask) {
    struct timespec now {
      0, 0
    };
    ppoll(nullptr, 0, &now, &wait_mask);
  }

  Input Fill() {
    char bytes[256];
    ssize_t n = read(in_, bytes, sizeof bytes);
    if (n > 0) {
      unread_.assign(bytes, static_cast<std::size_t>(n));
      return Input::kByte;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Input::kInterrupted;
    return Input::kGone;
  }

  int in_;
  int out_;
  bool plain_;
  RawMode raw_;
  ConsoleColumn column_;
  std::string row_text_;  // what the cursor's row shows since its last line end
  KeyDecoder keys_;
  std::string unread_;  // bytes read but not yet turned into keys
  std::map<std::string, std::vector<std::string>, std::less<>> answers_;  // by question
};

}  // namespace

std::unique_ptr<Console> MakeTerminalConsole(int in_fd, int out_fd) {
  return std::make_unique<TerminalConsole>(in_fd, out_fd);
}

}  // namespace morvane
