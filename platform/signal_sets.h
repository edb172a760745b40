#pragma once

// For the platform's own files only: the signal sets the console and the file
// system hold back.
#include <signal.h>

namespace morvane {

// The signals that end the program by default and that a program may hold
// back.
void AddTerminationSignals(sigset_t& set);

// The signals that interrupt a wait for a key so the line can be shown again:
// a stop, a continue, a change of the window's size.
void AddRedrawSignals(sigset_t& set);

}  // namespace morvane
