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

// Holds back the termination signals for as long as it lives; one that
// arrives meanwhile takes effect once they are let through again.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    AddTerminationSignals(held);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~TerminationSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace morvane
