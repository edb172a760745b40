#include "platform/file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "platform/file_failure.h"
#include "platform/signal_sets.h"
#include "platform/signals.h"

namespace morvane {
namespace {

constexpr const char* kWhere = "circuit file writer";
constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path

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

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Holds back the signals that end the program by default (those a program
// may hold), so that a temporary file is never on disk without the handler
// knowing about it, and a file rewritten in place is never left half done.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    AddTerminationSignals(held);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~TerminationSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// What the name leads to once symbolic links are followed, as open() would.
struct Target {
  std::string path;
  bool exists = false;
  struct stat status {};
};

// errno, or 0 with `link` filled.
int ReadLink(const std::string& path, std::string& link) {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
  if (length < 0) return errno;
  if (static_cast<size_t>(length) >= buffer.size()) return ENAMETOOLONG;
  link.assign(buffer.data(), static_cast<size_t>(length));
  return 0;
}

// errno, or 0 with `target` filled. A dangling link leads to the missing file
// it names, which is then created, as open(O_CREAT) does.
int ResolveTarget(const std::string& name, Target& target) {
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) return errno;
      // A missing directory shows when the temporary file is made beside it;
      // a missing name ending in "/" can only be meant as a directory.
      if (path.back() == '/') return EISDIR;
      target = Target{path, false, {}};
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      target = Target{path, true, status};
      return 0;
    }
    if (links == kMaxLinks) return ELOOP;
    std::string link;
    if (int error_number = ReadLink(path, link)) return error_number;
    if (link.empty()) return ENOENT;
    path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  }
}

// errno or 0. EINVAL: a file that cannot be synced has nothing to wait for.
int SyncFile(int fd) {
  if (fsync(fd) == 0 || errno == EINVAL) return 0;
  return errno;
}

// errno or 0. On Linux the descriptor is gone even when close reports EINTR.
int CloseFile(int fd) {
  if (close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

mode_t CurrentUmask() {
  // The only way to read the mask is to set it; it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Ends the program on failure. `fd` is closed in any case.
void WriteOpenFile(int fd, std::string_view contents, WriteStep write_step) {
  int error_number = write_step(fd, contents);
  if (error_number != 0) {
    close(fd);
    EndProgram(error_number);
  }
  if (int close_error = CloseFile(fd)) EndProgram(close_error);
}

// A device, a FIFO, a pipe or a terminal takes the text as it comes; there is
// no file to replace, and nothing to sync. It is opened through the name the
// user gave: the text of a link behind /proc/self/fd ("pipe:[N]") is no path.
CreateFailure WriteToSpecialFile(const std::string& name, std::string_view contents,
                                 WriteStep write_step) {
  int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return CreationFailed(errno);
  WriteOpenFile(fd, contents, write_step);
  return CreateFailure::kNone;
}

// EFBIG when the text would pass the file-size limit, or 0. Checked before
// anything is written: past the limit a write stops short (and the system
// sends SIGXFSZ, which would end the program without a word).
int FitsTheSizeLimit(std::string_view contents) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return contents.size() > limit.rlim_cur ? EFBIG : 0;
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

// The way left when the folder takes no new file but the file itself is
// writable: the space is reserved first, so that a full disk or a size limit
// ends the program with the earlier text as it was; then the text is written
// over the earlier one and the file cut to its length, with the signals held
// so that nothing ends the program in between. Only a failure of the device
// itself after that can lose the earlier text, and the user is told.
void RewriteInPlace(int fd, const std::string& name, std::string_view contents,
                    WriteStep write_step) {
  struct stat earlier {};
  int error_number = fstat(fd, &earlier) == 0 ? FitsTheSizeLimit(contents) : errno;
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

// A new file beside the target, under a short name of our own. It is removed
// again unless it has been renamed over the target.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!pending_) return;
    TerminationSignalsHeld held;
    unlink(path_.c_str());
    RegisterPendingTemporaryFile(nullptr);
  }

  // errno or 0.
  int Create(const std::string& directory) {
    std::string pattern = directory + "/.mvXXXXXX";
    TerminationSignalsHeld held;
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    fd_ = fd;
    path_ = pattern;
    pending_ = true;
    RegisterPendingTemporaryFile(path_.c_str());
    return 0;
  }

  int fd() const { return fd_; }

  // errno or 0.
  int Close() {
    int fd = fd_;
    fd_ = -1;
    return CloseFile(fd);
  }

  // errno or 0; on success the file is no longer ours to remove.
  int RenameOver(const std::string& target) {
    TerminationSignalsHeld held;
    if (rename(path_.c_str(), target.c_str()) != 0) return errno;
    pending_ = false;
    RegisterPendingTemporaryFile(nullptr);
    return 0;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool pending_ = false;
};

// The replacement keeps the owner, group and permission bits of the file it
// replaces, as far as the system lets us.
void TakeOverAttributes(int fd, const struct stat& earlier) {
  mode_t mode = earlier.st_mode & 07777;
  if (fchown(fd, earlier.st_uid, earlier.st_gid) != 0) {
    // Not allowed to give the file away: keep at least the group if we may,
    // and never set-id bits on a file that is now someone else's.
    fchown(fd, static_cast<uid_t>(-1), earlier.st_gid);
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  if (fchmod(fd, mode) != 0 && errno != EPERM && errno != EOPNOTSUPP) EndProgram(errno);
}

void GiveNewFileMode(int fd) {
  mode_t mode = 0666 & ~CurrentUmask();
  if (fchmod(fd, mode) != 0 && errno != EPERM && errno != EOPNOTSUPP) EndProgram(errno);
}

// Makes the rename itself survive a power cut; the file is in place already,
// so a failure here is not worth ending the program for.
void SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Writes, syncs and closes the temporary file, then puts it in place.
CreateFailure CommitTemporary(TemporaryFile& temporary, const std::string& target,
                              std::string_view contents, WriteStep write_step) {
  int error_number = FitsTheSizeLimit(contents);
  if (error_number == 0) error_number = write_step(temporary.fd(), contents);
  if (error_number == 0) error_number = SyncFile(temporary.fd());
  if (error_number == 0) error_number = temporary.Close();
  if (error_number != 0) EndProgram(error_number);
  // The name may still be refused here (a file system with its own naming
  // rules); nothing of the earlier file is lost, so the user may try again.
  if (int rename_error = temporary.RenameOver(target)) return CreationFailed(rename_error);
  SyncDirectory(DirectoryOf(target));
  return CreateFailure::kNone;
}

CreateFailure ReplaceRegularFile(const std::string& name, const Target& target,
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
  TemporaryFile temporary;
  int error_number = temporary.Create(DirectoryOf(target.path));
  if (error_number == EACCES || error_number == EPERM) {
    RewriteInPlace(fd, name, contents, write_step);
    return CreateFailure::kNone;
  }
  close(fd);
  if (error_number != 0) return CreationFailed(error_number);
  TakeOverAttributes(temporary.fd(), earlier);
  return CommitTemporary(temporary, target.path, contents, write_step);
}

CreateFailure CreateNewFile(const Target& target, std::string_view contents, WriteStep write_step) {
  TemporaryFile temporary;
  if (int error_number = temporary.Create(DirectoryOf(target.path))) {
    return CreationFailed(error_number);
  }
  GiveNewFileMode(temporary.fd());
  return CommitTemporary(temporary, target.path, contents, write_step);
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

int WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t written = write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    contents.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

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
  Target target;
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
