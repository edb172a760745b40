#pragma once

#include <string>

#include "tests/support/pipe_run.h"

namespace morvane::testing {

// The banner every design cycle starts with, after the form feed that clears
// the screen in pipe mode.
inline const std::string kBanner =
    "\fMORVANE -- VOSK Handbook Active LP/HP Filters\n"
    "\n"
    "All capacitances in nF, all resistances in ohms\n"
    "\n";

inline const std::string kMenu =
    "N)ew filter, V)iew values, 1)% values, 5)% values, C)ircuit file, Q)uit? ";

// Runs morvane in pipe mode in `directory` with one answer per line.
inline PipeRun RunMorvane(const std::string& answers, const std::string& directory = "/tmp") {
  PipeRunOptions options;
  options.working_directory = directory;
  return RunWithInput(MORVANE_BINARY, answers, options);
}

// The output lines from the first one that starts with `from`, up to and
// excluding the first later one that starts with `to`.
inline std::string Between(const std::string& out, const std::string& from, const std::string& to) {
  const size_t start = out.find(from);
  if (start == std::string::npos) return "<" + from + " not found>";
  const size_t end = out.find("\n" + to, start);
  return out.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

}  // namespace morvane::testing
