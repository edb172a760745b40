#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/signal_sets.h"
#include "platform/signals.h"

namespace morvane {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path

// errno, or 0 with `link` filled.
int ReadLink(const std::string& path, std::string& link) {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
  if (length < 0) return errno;
  if (static_cast<size_t>(length) >= buffer.size()) return ENAMETOOLONG;
  link.assign(buffer.data(), static_cast<size_t>(length));
  return 0;
}

mode_t CurrentUmask() {
  // The only way to read the mask is to set it; it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// errno or 0. A file system that keeps no permission bits (EPERM,
// EOPNOTSUPP) is no reason to fail.
int SetMode(int fd, mode_t mode) {
  if (fchmod(fd, mode) == 0 || errno == EPERM || errno == EOPNOTSUPP) return 0;
  return errno;
}

// errno or 0. The replacement keeps the owner, group and permission bits of
// the file it replaces, as far as the system lets us.
int TakeOverAttributes(int fd, const struct stat& earlier) {
  mode_t mode = earlier.st_mode & 07777;
  if (fchown(fd, earlier.st_uid, earlier.st_gid) != 0) {
    // Not allowed to give the file away: keep at least the group if we may,
    // and never set-id bits on a file that is now someone else's.
    fchown(fd, static_cast<uid_t>(-1), earlier.st_gid);
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  return SetMode(fd, mode);
}

// A new file beside the target, under a short name of our own, registered
// for the signal handler to remove where one does. It is removed again unless
// it has been renamed over the target.
class TemporaryFile {
 public:
  explicit TemporaryFile(WhileWriting while_writing)
      : registered_(while_writing == WhileWriting::kHandlerRemovesIt) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!pending_) return;
    TerminationSignalsHeld held;
    unlink(path_.c_str());
    if (registered_) RegisterPendingTemporaryFile(nullptr);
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
    if (registered_) RegisterPendingTemporaryFile(path_.c_str());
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
    if (registered_) RegisterPendingTemporaryFile(nullptr);
    return 0;
  }

 private:
  bool registered_;
  std::string path_;
  int fd_ = -1;
  bool pending_ = false;
};

// errno or 0: the temporary file's text, attributes and data on disk. The
// attributes come after the text, since a write by anyone but root clears
// set-id bits.
int FillTemporary(TemporaryFile& temporary, const struct stat* earlier, std::string_view contents,
                  WriteStep write_step) {
  const int fd = temporary.fd();
  if (int error_number = PastTheSizeLimit(contents)) return error_number;
  if (int error_number = write_step(fd, contents)) return error_number;
  int error_number =
      earlier ? TakeOverAttributes(fd, *earlier) : SetMode(fd, 0666 & ~CurrentUmask());
  if (error_number == 0) error_number = SyncFile(fd);
  if (error_number == 0) error_number = temporary.Close();
  return error_number;
}

// Makes the rename itself survive a power cut; the file is in place already,
// so a failure here is not worth reporting.
void SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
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

int SyncFile(int fd) {
  if (fsync(fd) == 0 || errno == EINVAL) return 0;
  return errno;
}

int CloseFile(int fd) {
  if (close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int PastTheSizeLimit(std::string_view contents) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return contents.size() > limit.rlim_cur ? EFBIG : 0;
}

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int FollowLinks(const std::string& name, LinkTarget& target) {
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) return errno;
      // A missing directory on the way shows when the temporary file is made.
      target = LinkTarget{path, false, {}};
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      target = LinkTarget{path, true, status};
      return 0;
    }
    if (links == kMaxLinks) return ELOOP;
    std::string link;
    if (int error_number = ReadLink(path, link)) return error_number;
    if (link.empty()) return ENOENT;
    path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  }
}

WriteOutcome WriteInPlace(const std::string& path, std::string_view contents,
                          WriteStep write_step, ReaderAbsent reader_absent) {
  const int waiting = reader_absent == ReaderAbsent::kFail ? O_NONBLOCK : 0;
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | waiting);
  if (fd < 0) return {WriteOutcome::kOpen, errno};
  // Once open, the text goes at the reader's pace, as in any other write.
  if (waiting != 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const int error_number = errno;
      close(fd);
      return {WriteOutcome::kOpen, error_number};
    }
  }
  int error_number = write_step(fd, contents);
  if (error_number != 0) {
    close(fd);
    return {WriteOutcome::kWrite, error_number};
  }
  if (int close_error = CloseFile(fd)) return {WriteOutcome::kWrite, close_error};
  return {};
}

WriteOutcome ReplaceThroughTemporary(const std::string& path, const struct stat* earlier,
                                     std::string_view contents, WhileWriting while_writing,
                                     WriteStep write_step) {
  std::optional<TerminationSignalsHeld> held;
  if (while_writing == WhileWriting::kSignalsWait) held.emplace();
  TemporaryFile temporary(while_writing);
  if (int error_number = temporary.Create(DirectoryOf(path))) {
    return {WriteOutcome::kOpen, error_number};
  }
  if (int error_number = FillTemporary(temporary, earlier, contents, write_step)) {
    return {WriteOutcome::kWrite, error_number};
  }
  if (int error_number = temporary.RenameOver(path)) return {WriteOutcome::kRename, error_number};
  SyncDirectory(DirectoryOf(path));
  return {};
}

WriteOutcome ReplaceTogether(const std::vector<Replacement>& files, std::size_t& failed,
                             WriteStep write_step) {
  TerminationSignalsHeld held;
  // Declared after the signals are held, so that every temporary file is
  // gone before they are let through.
  std::vector<std::unique_ptr<TemporaryFile>> temporaries;
  for (failed = 0; failed < files.size(); ++failed) {
    const Replacement& file = files[failed];
    auto temporary = std::make_unique<TemporaryFile>(WhileWriting::kSignalsWait);
    if (int error_number = temporary->Create(DirectoryOf(file.path)))
      return {WriteOutcome::kOpen, error_number};
    temporaries.push_back(std::move(temporary));
    if (int error_number = FillTemporary(*temporaries.back(), file.earlier, file.contents, write_step))
      return {WriteOutcome::kWrite, error_number};
  }
  for (failed = 0; failed < files.size(); ++failed) {
    if (int error_number = temporaries[failed]->RenameOver(files[failed].path))
      return {WriteOutcome::kRename, error_number};
  }
  for (const Replacement& file : files) SyncDirectory(DirectoryOf(file.path));
  return {};
}

}  // namespace morvane
