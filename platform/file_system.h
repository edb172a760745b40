#pragma once

#include <string>
#include <string_view>

#include "platform/whole_file.h"

namespace morvane {

// The failures of creating a file that the circuit file dialogue reports and
// then asks for the name again. Every other failure is a FatalError.
enum class CreateFailure {
  kNone,
  kFileNotFound,
  kBadFileName,
  kPathNotFound,
  kFileAccessError,
  kPermissionDenied,
  kDiskFull,
};

// Creates or replaces the file `name` with exactly `contents`, through the
// writer both programs share (platform/whole_file.h). The file appears whole
// or not at all: an existing file of that name is left as it was on any
// failure. Returns the creation failure, if any (nothing was written); a
// failure while writing or closing throws FatalError. Links are followed; a
// name that leads to the program's own standard output or error adds the text
// to that stream where it stands, and one that leads to anything but a
// regular file (a device, a FIFO, a pipe) is written through the name given,
// never replaced. When the folder takes no new file but the file is writable,
// the file is rewritten in place; only a failure of the device after the
// earlier text was overwritten can lose it, and the FatalError's note then
// says so.
CreateFailure ReplaceFileWhole(const std::string& name, std::string_view contents,
                               WriteStep write_step = WriteAll);

}  // namespace morvane
