#include "platform/signals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace morvane {
namespace {

// The handler may read only these; they are written outside it with the
// "valid" flag cleared first, so a signal never sees half-copied data.
volatile std::sig_atomic_t terminal_fd = -1;
struct termios terminal_settings;
volatile std::sig_atomic_t pending_path_valid = 0;
char pending_path[4096];

void EndBySignal(int signal_number) {
  RestoreRegisteredTerminal();
  if (pending_path_valid) unlink(pending_path);

  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  // The signal is blocked while its handler runs; unblocking delivers it now.
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

}  // namespace

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = EndBySignal;
  sigemptyset(&action.sa_mask);
  // While one of them is handled the others wait, so cleanup runs once.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

void RegisterTerminalToRestore(int fd, const void* termios_settings) {
  terminal_fd = -1;
  if (fd < 0 || termios_settings == nullptr) return;
  std::memcpy(&terminal_settings, termios_settings, sizeof terminal_settings);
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

}  // namespace morvane
