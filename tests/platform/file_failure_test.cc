/*
 * Table tests for two mappings that start from errno: CreateFailureFromErrno sorts an error into a
 * CreateFailure, whose wording CreateFailureMessage supplies, and FatalFileMessage gives wording
 * directly. The two may disagree on the same errno: ENXIO is "File not found" at creation but
 * "Device I/O error" as a fatal message. An errno outside the creation table comes back as kNone.
 */
#include "platform/file_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace morvane {
namespace {

struct CreationCase {
  int error_number;
  CreateFailure failure;
  const char* message;
};

TEST(CreateFailureFromErrno, MapsTheErrorsTheDialogueHandles) {
  const CreationCase cases[] = {
      {ENOENT, CreateFailure::kPathNotFound, "Path not found"},
      {ENOTDIR, CreateFailure::kPathNotFound, "Path not found"},
      {ELOOP, CreateFailure::kPathNotFound, "Path not found"},
      {EACCES, CreateFailure::kPermissionDenied, "Permission denied"},
      {EPERM, CreateFailure::kPermissionDenied, "Permission denied"},
      {EROFS, CreateFailure::kPermissionDenied, "Permission denied"},
      {ENOSPC, CreateFailure::kDiskFull, "Disk full"},
      {EDQUOT, CreateFailure::kDiskFull, "Disk full"},
      {EISDIR, CreateFailure::kFileAccessError, "File access error"},
      {ETXTBSY, CreateFailure::kFileAccessError, "File access error"},
      {EBUSY, CreateFailure::kFileAccessError, "File access error"},
      {ENAMETOOLONG, CreateFailure::kBadFileName, "Bad file name"},
      {EINVAL, CreateFailure::kBadFileName, "Bad file name"},
      {EILSEQ, CreateFailure::kBadFileName, "Bad file name"},
      {ENXIO, CreateFailure::kFileNotFound, "File not found"},
      {ENODEV, CreateFailure::kFileNotFound, "File not found"},
  };
  for (const CreationCase& c : cases) {
    // The expectations are shared by all rows, so this trace is what names the failing errno.
    SCOPED_TRACE(strerror(c.error_number));
    EXPECT_EQ(CreateFailureFromErrno(c.error_number), c.failure);
    EXPECT_EQ(CreateFailureMessage(c.failure), c.message);
  }
  // The empty text matters beyond this test: Describe in the file system tests turns it into
  // "success".
  EXPECT_EQ(CreateFailureMessage(CreateFailure::kNone), "");
}

TEST(CreateFailureFromErrno, LeavesEveryOtherErrorToEndTheProgram) {
  // The 0 at the end shows that kNone is also the answer for no error at all, so a caller cannot
  // tell the two apart by it.
  for (int error_number : {EIO, EMFILE, ENFILE, ENOMEM, EFBIG, EINTR, EAGAIN, EEXIST, 0}) {
    SCOPED_TRACE(strerror(error_number));
    EXPECT_EQ(CreateFailureFromErrno(error_number), CreateFailure::kNone);
  }
}

TEST(FatalFileMessage, GivesTheStandardMessageOfEachFailure) {
  // EFBIG reads "Disk full" here, although the creation mapping above answers it with kNone.
  const struct {
    int error_number;
    const char* message;
  } cases[] = {
      {ENOSPC, "Disk full"},        {EDQUOT, "Disk full"},         {EFBIG, "Disk full"},
      {EIO, "Device I/O error"},    {EACCES, "Permission denied"}, {EPERM, "Permission denied"},
      {EROFS, "Permission denied"}, {EMFILE, "Too many files"},    {ENFILE, "Too many files"},
      {ENOMEM, "Out of memory"},    {EBADF, "Device I/O error"},   {EPIPE, "Device I/O error"},
      {ENXIO, "Device I/O error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strerror(c.error_number));
    EXPECT_EQ(FatalFileMessage(c.error_number), c.message);
  }
}

}  // namespace
}  // namespace morvane
