#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The letters a to z in upper case, leading blanks removed, the first
// character kept; empty stays empty.
std::string ChoiceLetter(std::string_view answer);

}  // namespace morvane
