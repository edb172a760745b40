/*
 * Pins both outcomes of CheckPrecondition: a true condition returns quietly, a false one throws
 * FatalError.
 */
#include "platform/precondition.h"

#include <gtest/gtest.h>

#include "platform/fatal_error.h"

namespace morvane {
namespace {

TEST(Precondition, ABrokenOneIsAFatalErrorNamingWhere) {
  EXPECT_NO_THROW(CheckPrecondition(true, "Anything"));
  try {
    CheckPrecondition(false, "DecadeOf");
    // Without this line, a call that returned normally would skip the handler and pass.
    ADD_FAILURE() << "a broken precondition went on";
  } catch (const FatalError& failure) {
    EXPECT_EQ(failure.message, "Internal error");
    EXPECT_EQ(failure.where, "DecadeOf");
  }
}

}  // namespace
}  // namespace morvane
