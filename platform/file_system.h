#pragma once

#include <string>
#include <string_view>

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

// Creates or replaces the file `name` with exactly `contents`. The file
// appears whole or not at all: an existing file of that name is left as it was
// on any failure. Returns the creation failure, if any (nothing was written);
// a failure while writing or closing throws FatalError.
CreateFailure ReplaceFileWhole(const std::string& name, std::string_view contents);

}  // namespace morvane
