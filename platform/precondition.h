#pragma once

namespace morvane {

// Ends the program for a broken precondition: a fault in the program itself,
// never in what the user typed. It takes the path of every failure the
// program does not handle (FatalError): "Internal error in <where>", then
// "Hit any key to return to system", exit status 1, the terminal as it was.
[[noreturn]] void BreakPrecondition(const char* where);

// `where` names the operation whose precondition `holds` states.
inline void CheckPrecondition(bool holds, const char* where) {
  if (!holds) [[unlikely]]
    BreakPrecondition(where);
}

}  // namespace morvane
