#pragma once

namespace morvane {

// Every signal whose default ends the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, the real-time signals, abort and the
// faults, ...): restore the terminal, remove a half-written temporary file if
// one is registered, then end with the signal's usual status. A signal
// ignored at start stays ignored; SIGXFSZ is ignored, so that a write beyond
// the file size limit fails with EFBIG and is reported. Also the job-control
// signals: SIGTSTP restores the terminal before the
// program stops, SIGCONT puts raw mode back and SIGWINCH is noted, so that
// the answer being read can be shown again.
void InstallTerminationHandlers();

// The terminal settings to put back if a signal ends or stops the program,
// and the raw settings to take up again when it continues; set by the
// terminal console while it is in raw mode. `fd` < 0 clears them.
void RegisterTerminalToRestore(int fd, const void* termios_settings, const void* raw_settings);

// Puts back the registered terminal settings, if any. Safe in a signal
// handler; also the last resort when the program exits from raw mode.
void RestoreRegisteredTerminal();

// A temporary file that a signal must not leave behind. The path is copied
// into storage the handler can read safely; nullptr clears it.
void RegisterPendingTemporaryFile(const char* path);

// Stops the program as Ctrl+Z does on a terminal in its normal mode, with
// every process of its group (a make that started it): at once, or in the
// next wait for a key while the terminal console holds the stop back. False
// when stopping is ignored, as under a shell without job control.
bool SuspendProgram();

// True once after the program was continued from a stop, or after the
// terminal's size changed, since the last call.
bool TakeContinued();
bool TakeWindowChanged();

}  // namespace morvane
