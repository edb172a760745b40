#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace morvane {

// Thrown by Console::ReadLine when the input has ended. The program entry then
// writes a line end and exits with status 1.
struct EndOfInput {};

// Thrown by Console::ReadLine when the interrupt key (Ctrl+C) was typed while
// the line was edited. "*Break*" has already been written after the typed text.
struct BreakKey {};

// The 80-column text console every dialogue talks to.
class Console {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kMaxLine = 255;  // characters an answer line can hold

  virtual ~Console() = default;

  // Writes UTF-8 text at the cursor; "\n" ends the line. The column advances
  // by one per character (code point), and wraps to 0 at kWidth.
  virtual void Write(std::string_view utf8) = 0;

  // Cursor column, 0-based, 0 to kWidth - 1.
  virtual int Column() const = 0;

  // Empties the screen and puts the cursor top left.
  virtual void ClearScreen() = 0;

  // Reads one edited answer line of at most kMaxLine characters, shown after
  // whatever is on the line already; ends with the cursor at the start of the
  // next line. Throws EndOfInput or BreakKey. `question` is the prompt just
  // written: on a terminal, Up and Down offer the earlier answers to it.
  virtual std::string ReadLine(std::string_view question) = 0;

  // The last step of a program-ending report: on a terminal a short pause,
  // then keys typed before are discarded and one key is awaited. Without a
  // terminal on input there is no one to press a key, so nothing is read.
  virtual void AwaitAnyKey() = 0;
};

// The console on standard input and output: the terminal editor when standard
// input is a terminal, otherwise the pipe mode that scripts and tests use.
std::unique_ptr<Console> OpenStandardConsole();

// Pipe mode over two streams: answer lines are read up to "\n" (a "\r" before
// it dropped) and echoed after their prompt. The clear screen is written as a
// form feed when `clear_as_form_feed`, otherwise as ESC [ H ESC [ 2 J.
std::unique_ptr<Console> MakePipeConsole(std::FILE* in, std::FILE* out, bool clear_as_form_feed);

// The terminal editor: `in_fd` must be a terminal. It is kept in raw mode
// (output post-processing on) for as long as the console lives, so that keys
// typed ahead wait for the next answer; the terminal's settings are put back
// on every way out and whenever the program is stopped. With TERM unset or
// "dumb" no escape sequence is written.
std::unique_ptr<Console> MakeTerminalConsole(int in_fd, int out_fd);

}  // namespace morvane
