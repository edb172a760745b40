#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace morvane {

// The one table from operating-system errors to what the user is told.

// The creation failure an errno stands for when creating or replacing a file
// fails; kNone when it is none of them, so that the failure ends the program.
CreateFailure CreateFailureFromErrno(int error_number);

// "File not found", "Bad file name", ... ; empty for kNone.
std::string_view CreateFailureMessage(CreateFailure failure);

// The standard message of a failure that ends the program ("Disk full",
// "Device I/O error", ...), for an errno seen while writing or closing a file
// or while creating it for a reason the dialogue does not handle.
std::string FatalFileMessage(int error_number);

}  // namespace morvane
