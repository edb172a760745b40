#pragma once

#include <string>

#include "platform/console.h"

namespace morvane {

// The menu's "C": asks "Name of new circuit file [<default>]: " until the file
// can be created, reporting each failure to create it on a line of its own,
// then writes `contents` whole. The default becomes the name used, and changes
// only when a file was created.
void RunCircuitFileCommand(Console& console, const std::string& contents,
                           std::string& default_name);

}  // namespace morvane
