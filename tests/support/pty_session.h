#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// How a program on a pseudo-terminal ended.
struct PtyExit {
  bool exited = false;    // returned or called exit
  int code = -1;          // its exit status, when `exited`
  bool signaled = false;  // ended by a signal
  int signal = 0;         // that signal, when `signaled`
};

// Runs a program on a fresh pseudo-terminal, as a user at a terminal would:
// keys go in, the screen's bytes come out. Every wait has a deadline, so a
// program that hangs fails the test instead of stopping it; the program is
// killed when the session ends.
class PtySession {
 public:
  using Timeout = std::chrono::milliseconds;
  static constexpr Timeout kDefaultTimeout{5000};

  // Starts `program` with `args` on a terminal of `rows` by `columns`, with
  // TERM set to `term` (unset when nothing), whatever the tests' own
  // environment holds; nullptr if the terminal or the process could not be
  // made.
  static std::unique_ptr<PtySession> Start(const std::string& program,
                                           const std::vector<std::string>& args = {}, int rows = 24,
                                           int columns = 80,
                                           std::optional<std::string> term = "xterm");
  // The same with `body` in place of a program: a fork of this process runs
  // it on the terminal and exits with what it returns.
  static std::unique_ptr<PtySession> StartFunction(const std::function<int()>& body, int rows = 24,
                                                   int columns = 80,
                                                   std::optional<std::string> term = "xterm");
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types the bytes.
  void Send(std::string_view keys);

  // Reads until `text` has appeared in the output after byte `from`; false if
  // the deadline passed or the program closed the terminal first.
  bool WaitFor(std::string_view text, Timeout timeout = kDefaultTimeout, std::size_t from = 0);

  // Everything the program has written so far.
  const std::string& Output() const { return output_; }

  // The program's end, or nothing if it still runs at the deadline. The
  // output is read meanwhile, so a full terminal never holds the program.
  std::optional<PtyExit> WaitForExit(Timeout timeout = kDefaultTimeout);

  // Sends a signal to the program.
  void Signal(int signal_number);

  // Gives the terminal a new size, as a window resized by the user: the
  // foreground programs get SIGWINCH.
  void Resize(int rows, int columns);

  // The terminal's settings in the form "stty -g" prints (input, output,
  // control and local flags, then the control characters, in hex).
  std::string TerminalSettings() const;

  // The settings the terminal had before the program started.
  const std::string& InitialSettings() const { return initial_settings_; }

 private:
  PtySession(int master, pid_t child, std::string initial_settings);
  // Reads what is there within `timeout`; false once the terminal is closed.
  bool ReadSome(Timeout timeout);

  int master_;
  pid_t child_;
  bool reaped_ = false;
  bool closed_ = false;
  std::string output_;
  std::string initial_settings_;
};

}  // namespace morvane
