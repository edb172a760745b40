#include "sim/report/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ostream>

#include "platform/standard_output.h"
#include "sim/read/errors.h"

namespace morvane::sim {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path

[[noreturn]] void Fail(const std::string& path, const char* what, int error_number) {
  throw FileError(path, std::string(what) + ": " + std::strerror(error_number));
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsStandardOutput(const std::string& path) {
  if (path == "-") return true;
  struct stat named {
  }, standard{};
  return stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &standard) == 0 &&
         SameFile(named, standard);
}

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Holds back the signals whose default ends the program, so that it never
// ends with the temporary file on disk: one that arrives meanwhile takes
// effect once the file is renamed or removed.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE})
      sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The file a name leads to once symbolic links are followed, so that the
// link itself stays and its target is replaced. errno or 0.
int FollowLinks(const std::string& name, std::string& path, bool& exists, struct stat& status) {
  path = name;
  for (int links = 0;; ++links) {
    if (lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) return errno;
      exists = false;
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      return 0;
    }
    if (links == kMaxLinks) return ELOOP;
    char buffer[PATH_MAX];
    ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) >= sizeof buffer) return ENAMETOOLONG;
    std::string link(buffer, static_cast<size_t>(length));
    path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  }
}

// errno, or 0 once every byte is written.
int WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    content.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// A device or a FIFO takes the text as it comes: there is no file to replace.
void WriteInPlace(const std::string& shown, const std::string& path, std::string_view content) {
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) Fail(shown, "cannot open", errno);
  int error_number = WriteAll(fd, content);
  if (close(fd) != 0 && error_number == 0 && errno != EINTR) error_number = errno;
  if (error_number != 0) Fail(shown, "cannot write", error_number);
}

mode_t NewFileMode() {
  // The only way to read the mask is to set it; it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// errno or 0: the temporary file's text, permissions and data on disk.
int FillTemporary(int fd, std::string_view content, mode_t mode) {
  if (int error_number = WriteAll(fd, content)) return error_number;
  if (fchmod(fd, mode) != 0) return errno;
  if (fsync(fd) != 0 && errno != EINVAL) return errno;
  return 0;
}

void ReplaceRegularFile(const std::string& shown, const std::string& path, bool exists,
                        const struct stat& status, std::string_view content) {
  std::string temporary = DirectoryOf(path) + "/.mvsimXXXXXX";
  EndingSignalsHeld held;
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) Fail(shown, "cannot create", errno);
  mode_t mode = exists ? status.st_mode & 07777 : NewFileMode();
  int error_number = FillTemporary(fd, content, mode);
  if (close(fd) != 0 && error_number == 0 && errno != EINTR) error_number = errno;
  if (error_number == 0 && rename(temporary.c_str(), path.c_str()) != 0) error_number = errno;
  if (error_number != 0) {
    unlink(temporary.c_str());
    Fail(shown, "cannot write", error_number);
  }
}

}  // namespace

OutputFiles::OutputFiles(const std::string& input) {
  struct stat status {};
  int result = input == "-" ? fstat(STDIN_FILENO, &status) : stat(input.c_str(), &status);
  // Only a regular file can be destroyed by writing to it; a terminal on
  // standard input may well be standard output too.
  input_known_ = result == 0 && S_ISREG(status.st_mode);
  input_device_ = status.st_dev;
  input_inode_ = status.st_ino;
}

void OutputFiles::Add(const std::string& option, const std::string& path) {
  if (path.empty()) throw OptionsError(option + " needs a file name, not ''");
  struct stat status {};
  if (input_known_ && path != "-" && stat(path.c_str(), &status) == 0 &&
      status.st_dev == input_device_ && status.st_ino == input_inode_)
    throw FileError(path, "is the circuit file being read; " + option + " will not overwrite it");
  outputs_.push_back(Output{option, path, IsStandardOutput(path), {}});
}

bool OutputFiles::Has(const std::string& option) const {
  for (const Output& output : outputs_)
    if (output.option == option) return true;
  return false;
}

void OutputFiles::Write(const std::string& option, std::string_view content) {
  for (Output& output : outputs_) {
    if (output.option != option) continue;
    if (output.standard_output)
      output.content = content;
    else
      WriteWholeFile(output.path, content);
  }
}

void OutputFiles::WriteToStandardOutput(std::ostream& out) const {
  for (const Output& output : outputs_)
    if (output.standard_output) out << output.content;
}

void WriteWholeFile(const std::string& path, std::string_view content) {
  std::string target;
  bool exists = false;
  struct stat status {};
  if (int error_number = FollowLinks(path, target, exists, status))
    Fail(path, "cannot create", error_number);
  if (exists && S_ISDIR(status.st_mode)) Fail(path, "cannot create", EISDIR);
  if (exists && !S_ISREG(status.st_mode))
    WriteInPlace(path, target, content);
  else
    ReplaceRegularFile(path, target, exists, status, content);
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

int WriteStandardOutput(std::string_view text, int status, std::ostream& err) {
  int error_number = WriteAll(STDOUT_FILENO, text);
  // A file system may report a failed write only on close.
  const int closed = CloseStandardOutput();
  if (error_number == 0) error_number = closed;
  if (error_number == 0) return status;
  err << "morvane-sim: cannot write standard output";
  if (error_number != kCauseNotKept) err << ": " << std::strerror(error_number);
  err << "\n";
  return 2;
}

}  // namespace morvane::sim
