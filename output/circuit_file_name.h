#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The file name from the answer to the name question: blanks trimmed; in the
// file's own name (after the last "/") the letters a to z in upper case,
// nothing else changed, whatever the locale; the folders as typed; empty gives
// the default unchanged; a name without any "." gets ".CKT".
std::string CircuitFileName(std::string_view answer, std::string_view default_name);

}  // namespace morvane
