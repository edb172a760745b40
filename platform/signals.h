#pragma once

namespace morvane {

// SIGINT, SIGTERM and SIGHUP: restore the terminal, remove a half-written
// temporary file if one is registered, then end with the signal's usual status.
void InstallTerminationHandlers();

// The terminal settings to put back if a signal ends the program; set by the
// terminal console while it is in raw mode. `fd` < 0 clears it.
void RegisterTerminalToRestore(int fd, const void* termios_settings);

// Puts back the registered terminal settings, if any. Safe in a signal
// handler; also the last resort when the program exits from raw mode.
void RestoreRegisteredTerminal();

// A temporary file that a signal must not leave behind. The path is copied
// into storage the handler can read safely; nullptr clears it.
void RegisterPendingTemporaryFile(const char* path);

}  // namespace morvane
