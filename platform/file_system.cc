#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/fatal_error.h"
#include "platform/file_failure.h"
#include "platform/signal_sets.h"

namespace morvane {
namespace {

constexpr const char* kWhere = "circuit file writer";

[[noreturn]] void EndProgram(int error_number) {
  throw FatalError{FatalFileMessage(error_number), kWhere};
}

// A failure before anything was written: the dialogue handles the ones it
// knows, the others end the program.
CreateFailure CreationFailed(int error_number) {
  CreateFailure failure = CreateFailureFromErrno(error_number);
  if (failure == CreateFailure::kNone) EndProgram(error_number);
  return failure;
}

// Where a step of the shared writer stopped, told as the designer tells it:
// a failure before anything was written goes to the dialogue (or ends the
// program when it is none the dialogue knows), one while writing ends it.
CreateFailure Told(WriteOutcome outcome) {
  switch (outcome.step) {
    case WriteOutcome::kDone:
      return CreateFailure::kNone;
    case WriteOutcome::kWrite:
      EndProgram(outcome.error_number);
    case WriteOutcome::kOpen:
    case WriteOutcome::kRename:
      // A name refused only at the rename (a file system with its own naming
      // rules) loses nothing of the earlier file, so the user may try again.
      break;
  }
  return CreationFailed(outcome.error_number);
}

// errno, or 0 with `target` filled: the links followed, and a missing name
// ending in "/", which can only be meant as a directory, refused.
int ResolveTarget(const std::string& name, LinkTarget& target) {
  if (int error_number = FollowLinks(name, target)) return error_number;
  if (!target.exists && target.path.back() == '/') return EISDIR;
  return 0;
}

// A device, a FIFO, a pipe or a terminal takes the text as it comes; there is
// no file to replace, and nothing to sync. It is opened through the name the
// user gave: the text of a link behind /proc/self/fd ("pipe:[N]") is no path.
// A FIFO that no one reads is a name with no file behind it: the dialogue
// says so and asks again, since in raw mode no key could end a wait for a
// reader.
CreateFailure WriteToSpecialFile(const std::string& name, std::string_view contents,
                                 WriteStep write_step) {
  return Told(WriteInPlace(name, contents, write_step, ReaderAbsent::kFail));
}

// errno or 0. Writes the part of `contents` past the earlier end of the file
// there, leaving the file's offset at its start.
int WritePastTheEarlierEnd(int fd, off_t earlier_size, std::string_view contents) {
  if (lseek(fd, earlier_size, SEEK_SET) < 0) return errno;
  if (int error_number = WriteAll(fd, contents.substr(static_cast<size_t>(earlier_size)))) {
    return error_number;
  }
  return lseek(fd, 0, SEEK_SET) < 0 ? errno : 0;
}

// errno or 0. Without changing a byte of the earlier text, takes the room the
// new text needs from the start of the file, so that overwriting cannot run
// out of space halfway.
int ReserveSpace(int fd, off_t earlier_size, std::string_view contents) {
  const off_t size = static_cast<off_t>(contents.size());
  if (size == 0) return 0;
  int error_number;
  do {
    error_number = fallocate(fd, 0, 0, size) == 0 ? 0 : errno;
  } while (error_number == EINTR);
  if (error_number == EOPNOTSUPP || error_number == ENOSYS) {
    // A file system that cannot reserve (some network ones): the new text
    // past the earlier end takes the new room, the earlier text's own blocks
    // the rest.
    error_number = size > earlier_size ? WritePastTheEarlierEnd(fd, earlier_size, contents) : 0;
  }
  if (error_number == 0) return 0;
  // Room taken before the failure is given back; the earlier text itself is
  // untouched.
  struct stat now {};
  if (fstat(fd, &now) == 0 && now.st_size > earlier_size) {
    if (ftruncate(fd, earlier_size) != 0) return error_number;
  }
  return error_number;
}

// Holds the file to itself for as long as it lives: another designer
// rewriting the same file in place waits until this one has written, cut and
// synced it, rather than mixing its text into ours. A file system that keeps
// no locks is written as before.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~ExclusiveLock() { flock(fd_, LOCK_UN); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  int fd_;
};

// The way left when the folder takes no new file but the file itself is
// writable: the space is reserved first, so that a full disk or a size limit
// ends the program with the earlier text as it was; then the text is written
// over the earlier one and the file cut to its length, with the signals held
// so that nothing ends the program in between. Only a failure of the device
// itself after that can lose the earlier text, and the user is told. The
// file is locked from the first look at its size to the sync, while the
// wait for the lock can still be ended by a signal.
void RewriteInPlace(int fd, const std::string& name, std::string_view contents,
                    WriteStep write_step) {
  std::optional<ExclusiveLock> lock(std::in_place, fd);
  struct stat earlier {};
  int error_number = fstat(fd, &earlier) == 0 ? PastTheSizeLimit(contents) : errno;
  const off_t size = static_cast<off_t>(contents.size());
  bool touched = false;
  {
    TerminationSignalsHeld held;
    if (error_number == 0) error_number = ReserveSpace(fd, earlier.st_size, contents);
    if (error_number == 0) {
      touched = true;
      error_number = write_step(fd, contents);
    }
    if (error_number == 0 && ftruncate(fd, size) != 0) error_number = errno;
  }
  if (error_number == 0) error_number = SyncFile(fd);
  lock.reset();
  if (error_number == 0) {
    error_number = CloseFile(fd);
  } else {
    close(fd);
  }
  if (error_number == 0) return;
  if (!touched) EndProgram(error_number);
  throw FatalError{FatalFileMessage(error_number), kWhere,
                   "The earlier text of " + name + " could not be kept"};
}

CreateFailure ReplaceRegularFile(const std::string& name, const LinkTarget& target,
                                 std::string_view contents, WriteStep write_step) {
  // Opening for writing (without truncating) asks exactly what a direct
  // creation would: a read-only file, a busy program, a read-only mount.
  int fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return CreationFailed(errno);
  struct stat earlier {};
  if (fstat(fd, &earlier) != 0) {
    int error_number = errno;
    close(fd);
    EndProgram(error_number);
  }
  const WriteOutcome outcome = ReplaceThroughTemporary(target.path, &earlier, contents,
                                                       WhileWriting::kHandlerRemovesIt, write_step);
  const bool folder_refused = outcome.step == WriteOutcome::kOpen &&
                              (outcome.error_number == EACCES || outcome.error_number == EPERM);
  if (folder_refused) {
    RewriteInPlace(fd, name, contents, write_step);
    return CreateFailure::kNone;
  }
  close(fd);
  return Told(outcome);
}

CreateFailure CreateNewFile(const LinkTarget& target, std::string_view contents,
                            WriteStep write_step) {
  return Told(ReplaceThroughTemporary(target.path, nullptr, contents,
                                      WhileWriting::kHandlerRemovesIt, write_step));
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// 1 or 2 when `reached` is the program's own standard output or error (a
// transcript redirected to a file, say), otherwise -1.
int StandardStreamOf(const struct stat& reached) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (fstat(fd, &stream) == 0 && SameFile(stream, reached)) return fd;
  }
  return -1;
}

// The text joins the stream where it stands, after what the program has
// shown so far; replacing or reopening the file would write over that.
CreateFailure WriteToStandardStream(int fd, std::string_view contents, WriteStep write_step) {
  if (int error_number = write_step(fd, contents)) EndProgram(error_number);
  return CreateFailure::kNone;
}

// A regular file whose name leads nowhere else we could put a new file
// (a file behind /proc/self/fd, its own name gone): rewritten in place.
CreateFailure RewriteThroughName(const std::string& name, std::string_view contents,
                                 WriteStep write_step) {
  int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return CreationFailed(errno);
  RewriteInPlace(fd, name, contents, write_step);
  return CreateFailure::kNone;
}

}  // namespace

CreateFailure ReplaceFileWhole(const std::string& name, std::string_view contents,
                               WriteStep write_step) {
  if (name.empty() || name.find('\0') != std::string::npos) {
    return CreateFailure::kBadFileName;
  }
  // What the system itself reaches through the name, links followed,
  // including those behind /proc/self/fd whose text is no path at all.
  struct stat reached {};
  const bool exists = stat(name.c_str(), &reached) == 0;
  if (exists) {
    if (S_ISDIR(reached.st_mode)) return CreateFailure::kFileAccessError;
    if (int stream = StandardStreamOf(reached); stream >= 0) {
      return WriteToStandardStream(stream, contents, write_step);
    }
    if (!S_ISREG(reached.st_mode)) return WriteToSpecialFile(name, contents, write_step);
  }
  LinkTarget target;
  const int error_number = ResolveTarget(name, target);
  if (exists && (error_number != 0 || !target.exists || !SameFile(target.status, reached))) {
    return RewriteThroughName(name, contents, write_step);
  }
  if (error_number != 0) return CreationFailed(error_number);
  if (!target.exists) return CreateNewFile(target, contents, write_step);
  if (S_ISDIR(target.status.st_mode)) return CreateFailure::kFileAccessError;
  if (!S_ISREG(target.status.st_mode)) return WriteToSpecialFile(name, contents, write_step);
  return ReplaceRegularFile(name, target, contents, write_step);
}

}  // namespace morvane
