// The console on a terminal. Output goes straight to the file descriptor, so
// nothing waits in a buffer when a signal ends the program. Answer lines are
// edited in raw mode (see line_editor.h for the bytes it writes); besides
// those, this file writes:
//   ESC [ H ESC [ 2 J   clear the screen, cursor top left
//   BEL                 the bell
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/console.h"
#include "platform/console_column.h"
#include "platform/console_keys.h"
#include "platform/line_editor.h"
#include "platform/signals.h"

namespace morvane {
namespace {

constexpr int kLoneEscapeMilliseconds = 100;
constexpr long kPauseBeforeKeyNanoseconds = 500'000'000;

void RestoreAtExit() { RestoreRegisteredTerminal(); }

// Raw mode for as long as it lives: keys arrive one by one, unechoed, and
// Ctrl+C arrives as a byte instead of a signal. The settings found on entry
// are put back by the destructor, by the signal handlers, or at exit.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    active_ = tcgetattr(fd_, &original_) == 0;
    if (!active_) return;
    RegisterTerminalToRestore(fd_, &original_);
    struct termios raw = original_;
    raw.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_oflag &= ~OPOST;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
  }
  ~RawMode() {
    if (!active_) return;
    tcsetattr(fd_, TCSANOW, &original_);
    RegisterTerminalToRestore(-1, nullptr);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  bool active_;
  struct termios original_;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; there is no one to tell
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

int TerminalWidth(int out_fd, int in_fd) {
  struct winsize size {};
  if (ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (ioctl(in_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return Console::kWidth;
}

void Pause(long nanoseconds) {
  struct timespec left {0, nanoseconds};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

class TerminalConsole final : public Console {
 public:
  TerminalConsole(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {
    static const bool net_installed = std::atexit(RestoreAtExit) == 0;
    (void)net_installed;
  }

  void Write(std::string_view utf8) override {
    column_.Advance(utf8);
    WriteAll(out_, utf8);
  }

  int Column() const override { return column_.Column(kWidth); }

  void ClearScreen() override {
    WriteAll(out_, "\x1b[H\x1b[2J");
    column_.NewLine();
  }

  std::string ReadLine() override {
    RawMode raw(in_);
    LineEditor editor(TerminalWidth(out_, in_), column_.OnRow());
    for (;;) {
      unsigned char byte;
      if (!NextByte(byte)) {
        column_.Advance(editor.Text());
        throw EndOfInput{};
      }
      std::optional<Key> key = keys_.Feed(byte);
      if (!key) continue;
      std::string echo;
      LineEditor::Outcome outcome = editor.Apply(*key, echo);
      WriteAll(out_, echo);
      if (outcome == LineEditor::Outcome::kEntered) {
        column_.NewLine();
        return editor.Text();
      }
      if (outcome == LineEditor::Outcome::kBreak) {
        WriteAll(out_, "*Break*");
        column_.Advance(editor.Text() + "*Break*");
        throw BreakKey{};
      }
    }
  }


  void AwaitAnyKey() override {
    // The pause lets a key still held from typing go by; then only a key
    // pressed after the report counts. Raw mode from the start, so that a
    // key typed during the pause is not echoed either.
    RawMode raw(in_);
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
  // The next byte typed; false when the terminal has gone.
  bool NextByte(unsigned char& byte) {
    if (unread_.empty()) {
      // A lone ESC key: nothing follows it soon, so it is not a sequence.
      if (keys_.Unfinished() && !InputWithin(kLoneEscapeMilliseconds)) keys_.Reset();
      if (!Fill()) return false;
    }
    byte = static_cast<unsigned char>(unread_.front());
    unread_.erase(0, 1);
    return true;
  }

  bool InputWithin(int milliseconds) {
    struct pollfd wait_for {in_, POLLIN, 0};
    int ready;
    while ((ready = poll(&wait_for, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    return ready != 0;
  }

  bool Fill() {
    char bytes[256];
    for (;;) {
      ssize_t n = read(in_, bytes, sizeof bytes);
      if (n > 0) {
        unread_.assign(bytes, static_cast<std::size_t>(n));
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  }

  int in_;
  int out_;
  ConsoleColumn column_;
  KeyDecoder keys_;
  std::string unread_;  // bytes read but not yet turned into keys
};

}  // namespace

std::unique_ptr<Console> MakeTerminalConsole(int in_fd, int out_fd) {
  return std::make_unique<TerminalConsole>(in_fd, out_fd);
}

}  // namespace morvane
