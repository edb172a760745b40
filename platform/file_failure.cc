#include "platform/file_failure.h"

#include <cerrno>

namespace morvane {

std::string_view CreateFailureMessage(CreateFailure failure) {
  switch (failure) {
    case CreateFailure::kNone:
      return "";
    case CreateFailure::kFileNotFound:
      return "File not found";
    case CreateFailure::kBadFileName:
      return "Bad file name";
    case CreateFailure::kPathNotFound:
      return "Path not found";
    case CreateFailure::kFileAccessError:
      return "File access error";
    case CreateFailure::kPermissionDenied:
      return "Permission denied";
    case CreateFailure::kDiskFull:
      return "Disk full";
  }
  return "";
}

CreateFailure CreateFailureFromErrno(int error_number) {
  switch (error_number) {
    // With O_CREAT a missing final name is made, so "missing" always means a
    // directory on the way; a loop of links leads nowhere either.
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return CreateFailure::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return CreateFailure::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return CreateFailure::kDiskFull;
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      return CreateFailure::kFileAccessError;
    // EILSEQ: file systems that only take valid UTF-8 names.
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return CreateFailure::kBadFileName;
    // A device node whose device is absent, or a socket: the name is there
    // but there is no file behind it.
    case ENXIO:
    case ENODEV:
      return CreateFailure::kFileNotFound;
    default:
      return CreateFailure::kNone;
  }
}

std::string FatalFileMessage(int error_number) {
  switch (error_number) {
    // EFBIG: the file can take no more, which is what "Disk full" tells.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Permission denied";
    case EMFILE:
    case ENFILE:
      return "Too many files";
    case ENOMEM:
      return "Out of memory";
    default:
      return "Device I/O error";
  }
}

}  // namespace morvane
