/*
 * Runs a child on a pseudo-terminal and holds the master end: bytes written there reach the child
 * as typed input, bytes read there are what it prints. Start wraps an exec in a function and
 * passes it to StartFunction, which forks. Output is collected only in ReadSome, so output_ grows
 * only while WaitFor or WaitForExit runs. closed_ records that the terminal has ended, and reaped_
 * that the child's status has been taken; from then on its pid may belong to another process, so
 * Signal and the destructor leave it alone.
 */
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

std::string SettingsText(int fd) {
  struct termios t {};
  if (tcgetattr(fd, &t) != 0) return "unreadable";
  char text[32];
  std::snprintf(text, sizeof text, "%x:%x:%x:%x", static_cast<unsigned>(t.c_iflag),
                static_cast<unsigned>(t.c_oflag), static_cast<unsigned>(t.c_cflag),
                static_cast<unsigned>(t.c_lflag));
  std::string out = text;
  for (cc_t c : t.c_cc) {
    std::snprintf(text, sizeof text, ":%x", static_cast<unsigned>(c));
    out += text;
  }
  return out;
}

PtyExit ExitOf(int status) {
  PtyExit exit;
  if (WIFEXITED(status)) exit.exited = true, exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signaled = true, exit.signal = WTERMSIG(status);
  return exit;
}

}  // namespace

std::unique_ptr<PtySession> PtySession::Start(const std::string& program,
                                              const std::vector<std::string>& args, int rows,
                                              int columns, std::optional<std::string> term) {
  // The array borrows the strings' own storage. That holds because StartFunction forks before it
  // returns, while program and args still live. execv needs the closing null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return StartFunction(
      [&] {
        execv(program.c_str(), argv.data());
        // Reached only when execv failed; 127 is what a shell reports for a command it cannot
        // find.
        return 127;
      },
      rows, columns, std::move(term));
}

std::unique_ptr<PtySession> PtySession::StartFunction(const std::function<int()>& body, int rows,
                                                      int columns,
                                                      std::optional<std::string> term) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return nullptr;
  // Otherwise a program executed later from this process would inherit the master and keep the
  // terminal open after the session closed it.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // Read before the program can touch them.
  std::string initial = SettingsText(master);

  pid_t child = fork();
  if (child < 0) {
    close(master);
    close(slave);
    return nullptr;
  }
  if (child == 0) {
    close(master);
    // Starts a new session with the slave as controlling terminal and as descriptors 0, 1 and 2.
    // 126 reports that this failed, before the body could run.
    if (login_tty(slave) != 0) _exit(126);
    // As a user's shell leaves them, whatever this process ignores.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (term) {
      setenv("TERM", term->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
    // What the body throws must not unwind into this process's copy of the
    // caller: 125 stands for it.
    int status = 125;
    try {
      status = body();
    } catch (...) {
    }
    // _exit runs no exit handlers and flushes no stdio buffers, both copied from the parent by
    // fork. A body that prints through stdio must flush before it returns.
    _exit(status);
  }
  // While the parent held the slave too, the master would never report the end of the terminal.
  close(slave);
  return std::unique_ptr<PtySession>(new PtySession(master, child, std::move(initial)));
}

PtySession::PtySession(int master, pid_t child, std::string initial_settings)
    : master_(master), child_(child), initial_settings_(std::move(initial_settings)) {}

PtySession::~PtySession() {
  if (!reaped_) {
    kill(child_, SIGKILL);
    int status;
    waitpid(child_, &status, 0);
  }
  close(master_);
}

void PtySession::Send(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t n = write(master_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PtySession::ReadSome(Timeout timeout) {
  if (closed_) return false;
  struct pollfd ready {
    master_, POLLIN, 0
  };
  int n = poll(&ready, 1, static_cast<int>(timeout.count()));
  // A quiet timeout and an interrupted poll both count as still open, so true does not mean that
  // bytes arrived.
  if (n <= 0) return true;
  char bytes[4096];
  ssize_t got = read(master_, bytes, sizeof bytes);
  if (got > 0) {
    output_.append(bytes, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  closed_ = true;  // EIO: every process has closed the terminal
  return false;
}

bool PtySession::WaitFor(std::string_view text, Timeout timeout, std::size_t from) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // The whole range is searched again each round, so a text split between two reads is found.
    // The size test keeps an empty text from matching before a byte has arrived after `from`.
    if (output_.size() > from && output_.find(text, from) != std::string::npos) return true;
    auto left = std::chrono::duration_cast<Timeout>(deadline - Clock::now());
    if (left.count() <= 0 || closed_) return false;
    ReadSome(std::min(left, Timeout{50}));
  }
}

std::optional<PtyExit> PtySession::WaitForExit(Timeout timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int status;
    pid_t done = waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      reaped_ = true;
      // The child's last bytes may still wait in the terminal. ReadSome also returns true when
      // nothing is there, so the poll ends the loop when another process still holds the terminal
      // open.
      while (ReadSome(Timeout{0}) && !closed_) {
        struct pollfd more {
          master_, POLLIN, 0
        };
        if (poll(&more, 1, 0) <= 0) break;
      }
      return ExitOf(status);
    }
    // Tested after waitpid, so even a zero timeout looks once for the exit.
    if (Clock::now() >= deadline) return std::nullopt;
    // On a closed terminal ReadSome returns at once; the sleep keeps the loop from spinning until
    // the child ends.
    if (closed_) {
      usleep(10'000);
    } else {
      ReadSome(Timeout{20});
    }
  }
}

void PtySession::Signal(int signal_number) {
  if (!reaped_) kill(child_, signal_number);
}

void PtySession::Resize(int rows, int columns) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

std::string PtySession::TerminalSettings() const { return SettingsText(master_); }

}  // namespace morvane
