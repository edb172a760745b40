#include "platform/signals.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include "platform/signal_sets.h"

namespace morvane {
namespace {

// Every signal a program may hold back whose default ends it: each ends the
// program through the handler, and the file system holds them while a
// temporary file comes and goes. SIGXFSZ is ignored instead, so that a write
// beyond the file size limit fails as a full disk does.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                                  SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

// The faults and abort end the program too; the handler runs only where no
// one else (a sanitizer's runtime) has taken the signal first.
constexpr int kFaultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// The handlers may read only these; they are written outside them with the
// "valid" flag cleared first, so a signal never sees half-copied data.
volatile std::sig_atomic_t terminal_fd = -1;
struct termios terminal_settings;
struct termios raw_settings;
volatile std::sig_atomic_t pending_path_valid = 0;
char pending_path[4096];

// Set when the program has put the terminal back itself before stopping
// its group, so that the stop's handler does not do it again.
volatile std::sig_atomic_t terminal_given_back = 0;

std::atomic<bool> continued{false};
std::atomic<bool> window_changed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");

void Unblock(int signal_number) {
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

void SetHandler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // While one of them is handled the others wait, so cleanup runs once.
  AddTerminationSignals(action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Raises the signal with its default action, from within its handler.
void RaiseDefault(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  // The signal is blocked while its handler runs; unblocking delivers it now.
  Unblock(signal_number);
}

void EndBySignal(int signal_number) {
  RestoreRegisteredTerminal();
  if (pending_path_valid) unlink(pending_path);
  RaiseDefault(signal_number);
}

void TakeUpRawModeAgain() {
  int fd = terminal_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &raw_settings);
  continued = true;
}

void StopBySignal(int signal_number) {
  int saved_errno = errno;
  // By now the shell may have the terminal again (the rest of the group
  // stopped at once): a change of its settings from the background would
  // stop the program a second time, after the shell's fg.
  if (!terminal_given_back) RestoreRegisteredTerminal();
  terminal_given_back = 0;
  // The program stops here until continued; where nothing could continue it
  // (no shell with job control is left), the stop is dropped and it goes on.
  RaiseDefault(signal_number);
  SetHandler(signal_number, StopBySignal);
  TakeUpRawModeAgain();
  errno = saved_errno;
}

// A stop that no handler saw (SIGSTOP) ends here too.
void ContinueAfterStop(int) {
  int saved_errno = errno;
  TakeUpRawModeAgain();
  errno = saved_errno;
}

void NoteWindowChange(int) { window_changed = true; }

bool HasDisposition(int signal_number, void (*disposition)(int)) {
  struct sigaction current {};
  sigaction(signal_number, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == disposition;
}

bool Ignored(int signal_number) { return HasDisposition(signal_number, SIG_IGN); }

void IgnoreSignal(int signal_number) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal_number, &ignore, nullptr);
}

// A signal the program was started with ignored (nohup, a background job of
// a script) stays ignored; but not SIGPIPE, or a program whose reader has
// gone would go on asking questions no one sees.
void EndOn(int signal_number) {
  if (signal_number == SIGPIPE || !Ignored(signal_number)) SetHandler(signal_number, EndBySignal);
}

}  // namespace

void AddTerminationSignals(sigset_t& set) {
  for (int s : kEndingSignals) sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
}

void AddRedrawSignals(sigset_t& set) {
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
}

void InstallTerminationHandlers() {
  for (int s : kEndingSignals) {
    if (s == SIGXFSZ) {
      IgnoreSignal(s);
    } else {
      EndOn(s);
    }
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) EndOn(s);
  for (int s : kFaultSignals) {
    if (HasDisposition(s, SIG_DFL)) SetHandler(s, EndBySignal);
  }
  // A shell without job control ignores the stop key for its children.
  if (!Ignored(SIGTSTP)) SetHandler(SIGTSTP, StopBySignal);
  // No SA_RESTART: a wait for a key comes back, and the line is shown again.
  SetHandler(SIGCONT, ContinueAfterStop);
  SetHandler(SIGWINCH, NoteWindowChange);
}

void RegisterTerminalToRestore(int fd, const void* termios_settings, const void* raw) {
  terminal_fd = -1;
  if (fd < 0 || termios_settings == nullptr || raw == nullptr) return;
  std::memcpy(&terminal_settings, termios_settings, sizeof terminal_settings);
  std::memcpy(&raw_settings, raw, sizeof raw_settings);
  terminal_fd = fd;
}

void RestoreRegisteredTerminal() {
  int fd = terminal_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &terminal_settings);
}

void RegisterPendingTemporaryFile(const char* path) {
  pending_path_valid = 0;
  if (path == nullptr) return;
  std::size_t length = std::strlen(path);
  // A path cut short could name another file; such a file is left alone.
  if (length >= sizeof pending_path) return;
  std::memcpy(pending_path, path, length + 1);
  pending_path_valid = 1;
}

bool SuspendProgram() {
  if (Ignored(SIGTSTP)) return false;
  // The whole process group, as the terminal itself sends the stop key's
  // signal: a make or a script that started the program stops with it, so
  // the shell sees its job stopped and gets the terminal back. The terminal
  // is put back first, while the program still has it.
  RestoreRegisteredTerminal();
  terminal_given_back = 1;
  kill(0, SIGTSTP);
  return true;
}

bool TakeContinued() { return continued.exchange(false); }
bool TakeWindowChanged() { return window_changed.exchange(false); }

}  // namespace morvane
