/*
 * Throws instead of exiting: a broken precondition leaves as a FatalError carrying the operation's
 * name.
 */
#include "platform/precondition.h"

#include "platform/fatal_error.h"

namespace morvane {

void BreakPrecondition(const char* where) { throw FatalError{"Internal error", where}; }

}  // namespace morvane
