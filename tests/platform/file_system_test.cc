#include "platform/file_system.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/fatal_error.h"
#include "platform/file_failure.h"
#include "platform/signals.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The two texts differ from the first line on, so reading a file back tells which of them it
// holds.
const std::string kEarlierText = "* earlier netlist\r\nFILT\r\nEND\r\n";
const std::string kNewText = "* Butterworth active low-pass filter\r\n*\r\nEND\r\n";

// Binary mode keeps carriage returns and NUL bytes as they are. A file that cannot be opened reads
// as "", and on a FIFO the read lasts until the writer closes its end.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An existing file keeps its inode and mode, since it is only truncated. The stream is closed on
// return, so the text is visible to a child forked afterwards.
void WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Uses lstat, so a symbolic link is reported as itself and not as its target; the S_ISLNK checks
// depend on that. After a failure the zeroed struct is returned and the test goes on, already
// marked as failed.
struct stat StatOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path << ": " << strerror(errno);
  return status;
}

// A folder of the test's own, removed with everything in it.
class FileSystemTest : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X's, which is why the pattern is a local array and
  // dir_ is copied from it afterwards. Tests that loop over cases call this again to get an empty
  // folder.
  void SetUp() override {
    char pattern[] = "/tmp/morvane-fs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Some tests leave folders at mode 0555, and an ordinary user cannot remove entries from
    // those. The top folder is opened first, then the walk reaches a subfolder's entry before
    // descending into it, so its permissions are restored in time.
    fs::permissions(dir_, fs::perms::all, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::all, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Every name in `folder` (relative to the test folder), hidden ones too.
  std::set<std::string> Entries(const std::string& folder = "") const {
    // A set makes the comparison independent of the order in which the directory lists its names.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? dir_ : Path(folder))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string dir_;
};

// Runs `body` in a forked child, so that limits, user ids and signals stay
// there; returns what the child reported, "" when all went as expected.
std::string RunInChild(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    std::string report;
    // Nothing may escape from the child: an exception passing this point would unwind into the
    // child's copy of the test runner, which would then carry on with the tests a second time.
    try {
      report = body();
    } catch (const FatalError& error) {
      report = "unexpected FatalError: " + error.message;
    } catch (...) {
      report = "unexpected exception";
    }
    if (!report.empty()) {
      ssize_t ignored = write(pipe_fds[1], report.data(), report.size());
      (void)ignored;
    }
    // _exit skips destructors, exit handlers and the flushing of stdio buffers copied from the
    // parent. Only the report string gets back, because an expectation that fails in the child is
    // recorded in the child's memory alone.
    _exit(0);
  }
  // While the parent still held this write end, the read loop below would never see end of file.
  close(pipe_fds[1]);
  std::string report;
  char buffer[256];
  // The pipe is drained before waitpid; in the other order a report larger than the pipe would
  // block the child in write while the parent waited for it to end.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal may have sent nothing. The added note keeps its report from being
  // "", which callers take as success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child did not exit cleanly)";
  return report;
}

// Comparing these words instead of the enum values makes a failed expectation readable.
std::string Describe(CreateFailure failure) {
  std::string message(CreateFailureMessage(failure));
  return message.empty() ? "success" : message;
}

TEST_F(FileSystemTest, NewFileHoldsExactlyTheTextWithTheUmaskApplied) {
  // The explicit length 3 keeps the NUL; built from the bare literal, the string would end before
  // it.
  std::string text = kNewText + std::string("\0\x1a\xff", 3) + "\r\n";
  // Bits 027 taken from 0666 leave the 0640 expected below. The umask belongs to the whole
  // process, so it is put back before an ASSERT can leave the test.
  mode_t before = umask(027);
  CreateFailure failure = ReplaceFileWhole(Path("NEW.CKT"), text);
  umask(before);
  ASSERT_EQ(failure, CreateFailure::kNone);
  EXPECT_EQ(ReadWhole(Path("NEW.CKT")), text);
  EXPECT_EQ(StatOf(Path("NEW.CKT")).st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), std::set<std::string>{"NEW.CKT"});
}

TEST_F(FileSystemTest, ReplacementKeepsModeOwnerAndGroupOfTheEarlierFile) {
  WriteWhole(Path("A.CKT"), kEarlierText);
  // A new file under the common umask 022 would get 0644, so finding 0604 afterwards shows that
  // the mode was carried over.
  ASSERT_EQ(chmod(Path("A.CKT").c_str(), 0604), 0);
  const bool root = geteuid() == 0;
  // Giving a file to another owner takes root, so an ordinary user's run checks the mode but not
  // the ids.
  if (root) {
    ASSERT_EQ(chown(Path("A.CKT").c_str(), 1234, 5678), 0);
  }

  ASSERT_EQ(ReplaceFileWhole(Path("A.CKT"), kNewText), CreateFailure::kNone);

  EXPECT_EQ(ReadWhole(Path("A.CKT")), kNewText);
  struct stat status = StatOf(Path("A.CKT"));
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 5678u);
  }
  EXPECT_EQ(Entries(), std::set<std::string>{"A.CKT"});
}

TEST_F(FileSystemTest, OtherHardLinksKeepTheEarlierTextUnderTheOldInode) {
  WriteWhole(Path("A.CKT"), kEarlierText);
  // Both names share one inode. Writing into that inode would change COPY.CKT as well, so its
  // unchanged text shows that A.CKT was given a new one.
  ASSERT_EQ(link(Path("A.CKT").c_str(), Path("COPY.CKT").c_str()), 0);
  ino_t earlier_inode = StatOf(Path("A.CKT")).st_ino;

  ASSERT_EQ(ReplaceFileWhole(Path("A.CKT"), kNewText), CreateFailure::kNone);

  EXPECT_EQ(ReadWhole(Path("A.CKT")), kNewText);
  EXPECT_NE(StatOf(Path("A.CKT")).st_ino, earlier_inode);
  EXPECT_EQ(ReadWhole(Path("COPY.CKT")), kEarlierText);
  EXPECT_EQ(StatOf(Path("COPY.CKT")).st_ino, earlier_inode);
}

TEST_F(FileSystemTest, CreationFailuresCreateAndChangeNothing) {
  WriteWhole(Path("PLAIN.TXT"), kEarlierText);
  ASSERT_EQ(mkdir(Path("SUB").c_str(), 0755), 0);
  ASSERT_EQ(symlink("LOOP2", Path("LOOP1").c_str()), 0);
  ASSERT_EQ(symlink("LOOP1", Path("LOOP2").c_str()), 0);
  ASSERT_EQ(symlink("NODIR/X.CKT", Path("DANGLING").c_str()), 0);
  ASSERT_EQ(symlink("SUB", Path("TO_SUB").c_str()), 0);
  // Taken once, after the setup: a leftover temporary file or a newly made target would show as a
  // difference from this set.
  const std::set<std::string> before = Entries();

  // A trailing slash is judged by what stands before it: after the plain file it gives
  // kPathNotFound, after a missing name kFileAccessError. The name of 256 letters is one past the
  // usual limit of 255 bytes. The name with a NUL has 7 bytes, but a C call would see just "A", so
  // it has to be refused before it gets that far.
  const struct {
    std::string name;
    CreateFailure failure;
  } cases[] = {
      {Path("NODIR/X.CKT"), CreateFailure::kPathNotFound},
      {Path("NODIR/DEEPER/X.CKT"), CreateFailure::kPathNotFound},
      {Path("PLAIN.TXT/X.CKT"), CreateFailure::kPathNotFound},
      {Path("PLAIN.TXT/"), CreateFailure::kPathNotFound},
      {Path("DANGLING"), CreateFailure::kPathNotFound},
      {Path("LOOP1"), CreateFailure::kPathNotFound},
      {Path("SUB"), CreateFailure::kFileAccessError},
      {Path("SUB/"), CreateFailure::kFileAccessError},
      {Path("SUB/."), CreateFailure::kFileAccessError},
      {Path("TO_SUB"), CreateFailure::kFileAccessError},
      {Path("NEW/"), CreateFailure::kFileAccessError},
      {Path(std::string(256, 'A')), CreateFailure::kBadFileName},
      {Path(std::string("A\0B.CKT", 7)), CreateFailure::kBadFileName},
      {"", CreateFailure::kBadFileName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(ReplaceFileWhole(c.name, kNewText)), Describe(c.failure));
    EXPECT_EQ(Entries(), before);
    // A folder given as the target must not collect a temporary file inside it either.
    EXPECT_TRUE(Entries("SUB").empty());
  }
  EXPECT_EQ(ReadWhole(Path("PLAIN.TXT")), kEarlierText);
}

TEST_F(FileSystemTest, SymbolicLinkReplacesTheFileItPointsToInThatFolder) {
  // Links and targets live in separate folders, so a file made beside the link instead of beside
  // its target shows in the listings below.
  ASSERT_EQ(mkdir(Path("REAL").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("LINKS").c_str(), 0755), 0);
  WriteWhole(Path("REAL/A.CKT"), kEarlierText);
  ASSERT_EQ(chmod(Path("REAL/A.CKT").c_str(), 0600), 0);
  // A relative link is read from the link's own folder, and links may chain.
  ASSERT_EQ(symlink("../REAL/A.CKT", Path("LINKS/FIRST").c_str()), 0);
  // Resolution takes two steps, SECOND to FIRST and then to ../REAL/A.CKT, both read from LINKS.
  ASSERT_EQ(symlink("FIRST", Path("LINKS/SECOND").c_str()), 0);
  // A dangling link makes the file it names, as a direct creation would.
  ASSERT_EQ(symlink("../REAL/B.CKT", Path("LINKS/DANGLING").c_str()), 0);

  ASSERT_EQ(ReplaceFileWhole(Path("LINKS/SECOND"), kNewText), CreateFailure::kNone);
  ASSERT_EQ(ReplaceFileWhole(Path("LINKS/DANGLING"), kEarlierText), CreateFailure::kNone);

  EXPECT_EQ(ReadWhole(Path("REAL/A.CKT")), kNewText);
  EXPECT_EQ(StatOf(Path("REAL/A.CKT")).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadWhole(Path("REAL/B.CKT")), kEarlierText);
  EXPECT_EQ(Entries("REAL"), (std::set<std::string>{"A.CKT", "B.CKT"}));
  EXPECT_EQ(Entries("LINKS"), (std::set<std::string>{"DANGLING", "FIRST", "SECOND"}));
  // A rename onto the name given, instead of onto the resolved one, would have left a regular file
  // where the link was.
  for (const char* link : {"LINKS/FIRST", "LINKS/SECOND", "LINKS/DANGLING"}) {
    EXPECT_TRUE(S_ISLNK(StatOf(Path(link)).st_mode)) << link;
  }
}

TEST_F(FileSystemTest, FullDeviceAndALinkToItEndTheProgramWithDiskFull) {
  // A private copy of the always-full device: a faulty rename must never be
  // able to replace the system's own.
  if (mknod(Path("FULL").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    // Making a device node takes a privilege that an ordinary user lacks, so the test is skipped
    // there and not failed.
    GTEST_SKIP() << "cannot make a device node here: " << strerror(errno);
  }
  ASSERT_EQ(symlink("FULL", Path("TO_FULL").c_str()), 0);

  for (const char* name : {"FULL", "TO_FULL"}) {
    SCOPED_TRACE(name);
    try {
      ReplaceFileWhole(Path(name), kNewText);
      ADD_FAILURE() << "writing to the full device did not fail";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.message, "Disk full");
      EXPECT_EQ(error.where, "circuit file writer");
    }
    // The node has to remain a character device: the text goes to the device itself, and no
    // regular file may take over its name.
    EXPECT_TRUE(S_ISCHR(StatOf(Path("FULL")).st_mode));
    EXPECT_TRUE(S_ISLNK(StatOf(Path("TO_FULL")).st_mode));
    EXPECT_EQ(Entries(), (std::set<std::string>{"FULL", "TO_FULL"}));
  }
}

TEST_F(FileSystemTest, FifoIsWrittenInPlaceForItsReader) {
  ASSERT_EQ(mkfifo(Path("PIPE").c_str(), 0600), 0);
  std::string text;
  // More than a pipe holds, so the writer has to wait for the reader.
  for (int line = 0; line < 20000; ++line) {
    text += 'R';
    text += std::to_string(line);
    text += " 1 2 1000\r\n";
  }
  // The reader is there before the writer comes, as a `cat PIPE &` would be;
  // it waits for the text, then reads to the end.
  const int read_end = open(Path("PIPE").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(read_end, 0);
  std::string received;
  std::thread reader([&] {
    struct pollfd data {
      read_end, POLLIN, 0
    };
    if (poll(&data, 1, 20000) != 1) return;
    fcntl(read_end, F_SETFL, fcntl(read_end, F_GETFL) & ~O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(read_end, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });

  CreateFailure failure = ReplaceFileWhole(Path("PIPE"), text);
  reader.join();
  close(read_end);

  EXPECT_EQ(failure, CreateFailure::kNone);
  EXPECT_EQ(received, text);
  EXPECT_TRUE(S_ISFIFO(StatOf(Path("PIPE")).st_mode));
  EXPECT_EQ(Entries(), std::set<std::string>{"PIPE"});
}

// A FIFO that no one reads has no file behind its name: the dialogue hears
// so at once, instead of waiting in an open() that no key can end.
TEST_F(FileSystemTest, FifoWithoutAReaderIsAFileNotFoundAtOnce) {
  ASSERT_EQ(mkfifo(Path("PIPE").c_str(), 0600), 0);
  std::string report = RunInChild([&]() -> std::string {
    alarm(10);  // a wait for a reader ends the child, and the test
    const CreateFailure failure = ReplaceFileWhole(Path("PIPE"), kNewText);
    return failure == CreateFailure::kFileNotFound ? "" : Describe(failure);
  });
  EXPECT_EQ(report, "");
  EXPECT_TRUE(S_ISFIFO(StatOf(Path("PIPE")).st_mode));
  EXPECT_EQ(Entries(), std::set<std::string>{"PIPE"});
}

TEST_F(FileSystemTest, WriteFailingHalfwayLeavesTheEarlierFileAndNoTemporary) {
  WriteWhole(Path("A.CKT"), kEarlierText);
  const std::string name = Path("A.CKT");
  std::string report = RunInChild([&]() -> std::string {
    // A file-size limit makes write() fail with EFBIG once 4 KiB are in.
    signal(SIGXFSZ, SIG_IGN);
    // The limit of 4096 bytes is far below the 64 KiB written later. SIGXFSZ had to be ignored
    // first, as its default action would kill the child before write could return EFBIG.
    struct rlimit limit {
      4096, 4096
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
    try {
      ReplaceFileWhole(name, std::string(64 * 1024, 'x'));
    } catch (const FatalError& error) {
      if (error.message != "Disk full") return "message " + error.message;
      return "";
    }
    return "the write did not fail";
  });
  EXPECT_EQ(report, "");
  // Checked in the parent, after the child and its limit are gone.
  EXPECT_EQ(ReadWhole(name), kEarlierText);
  EXPECT_EQ(Entries(), std::set<std::string>{"A.CKT"});
}

TEST_F(FileSystemTest, TerminationDuringTheWriteRemovesTheTemporaryFile) {
  WriteWhole(Path("A.CKT"), kEarlierText);
  const std::string name = Path("A.CKT");
  // Large enough that the write is still going on when the signal comes.
  const std::string text(32 * 1024 * 1024, 'x');
  for (int signal_number : {SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE}) {
    SCOPED_TRACE(signal_number);
    // Forked directly, since RunInChild would wait for the child to end, and here the parent must
    // act while the write is running.
    pid_t child = fork();
    if (child == 0) {
      InstallTerminationHandlers();
      try {
        ReplaceFileWhole(name, text);
      } catch (...) {
      }
      _exit(0);
    }
    ASSERT_GT(child, 0);
    bool seen = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !seen && std::chrono::steady_clock::now() < until;) {
      // A second name beside A.CKT can only be the temporary file, so that is the moment to send
      // the signal. The 20 second bound keeps a child that makes none from hanging the test.
      seen = Entries().size() > 1;
    }
    // Signal and waitpid come before the check of seen, so a failed run leaves no child behind.
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    ASSERT_TRUE(seen) << "no temporary file appeared";
    // The child has to die of the signal itself after cleaning up. If the write had finished
    // first, the child would have exited with 0 and proved nothing about the cleanup.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write finished before the signal came";
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(ReadWhole(name), kEarlierText);
    EXPECT_EQ(Entries(), std::set<std::string>{"A.CKT"});
  }
}

TEST_F(FileSystemTest, PermissionFailuresAsAnOrdinaryUser) {
  // Root may write anything, so the checks run as "nobody" in a child.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  WriteWhole(Path("READONLY.CKT"), kEarlierText);
  // The folder stays writable, so a rename over this file would succeed; the refusal expected
  // below has to come from the file's own mode.
  ASSERT_EQ(chmod(Path("READONLY.CKT").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(Path("LOCKED").c_str(), 0777), 0);
  WriteWhole(Path("LOCKED/OPEN.CKT"), kEarlierText);
  ASSERT_EQ(chmod(Path("LOCKED/OPEN.CKT").c_str(), 0666), 0);
  // The folder is locked last, because an ordinary user could no longer create OPEN.CKT in it
  // afterwards.
  ASSERT_EQ(chmod(Path("LOCKED").c_str(), 0555), 0);
  ino_t open_inode = StatOf(Path("LOCKED/OPEN.CKT")).st_ino;

  std::string report = RunInChild([&]() -> std::string {
    // The group is changed first: after setuid the process no longer has the right to do it. A run
    // that was not root to begin with stays as it is.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return "cannot drop root";
    std::string problems;
    // An existing file we may not write, though its folder is writable.
    CreateFailure failure = ReplaceFileWhole(Path("READONLY.CKT"), kNewText);
    if (failure != CreateFailure::kPermissionDenied)
      problems += "READONLY.CKT: " + Describe(failure) + "; ";
    // A new name in a folder we may not write.
    failure = ReplaceFileWhole(Path("LOCKED/NEW.CKT"), kNewText);
    if (failure != CreateFailure::kPermissionDenied)
      problems += "LOCKED/NEW.CKT: " + Describe(failure) + "; ";
    // A writable file in that folder is written in place.
    failure = ReplaceFileWhole(Path("LOCKED/OPEN.CKT"), kNewText);
    if (failure != CreateFailure::kNone) problems += "LOCKED/OPEN.CKT: " + Describe(failure) + "; ";
    return problems;
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(ReadWhole(Path("READONLY.CKT")), kEarlierText);
  EXPECT_EQ(ReadWhole(Path("LOCKED/OPEN.CKT")), kNewText);
  // No temporary file can be made in the locked folder, so the new text must have gone into the
  // same inode.
  EXPECT_EQ(StatOf(Path("LOCKED/OPEN.CKT")).st_ino, open_inode);
  EXPECT_EQ(Entries(), (std::set<std::string>{"LOCKED", "READONLY.CKT"}));
  EXPECT_EQ(Entries("LOCKED"), std::set<std::string>{"OPEN.CKT"});
}

// A folder that "nobody" may not write, holding a file that "nobody" may:
// the circuit file is then rewritten in place. Returns the file's path.
std::string LockedFolderWithWritableFile(const std::string& dir, const std::string& text) {
  const std::string folder = dir + "/LOCKED";
  const std::string file = folder + "/F.CKT";
  // mkdtemp creates its folder with mode 0700, which would keep "nobody" from reaching anything
  // below it.
  EXPECT_EQ(chmod(dir.c_str(), 0777), 0);
  EXPECT_EQ(mkdir(folder.c_str(), 0777), 0);
  WriteWhole(file, text);
  // Set explicitly, since the mode a file gets at creation is cut down by the umask.
  EXPECT_EQ(chmod(file.c_str(), 0666), 0);
  EXPECT_EQ(chmod(folder.c_str(), 0555), 0);
  return file;
}

// "" when the user is no longer root, or why not.
std::string BecomeNobody() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return "cannot drop root";
  return "";
}

// What a failed write reported, or how it went otherwise.
std::string Outcome(const std::function<CreateFailure()>& write) {
  // Brings both ways of failing into one string: a normal return starts with "returned ", a
  // FatalError gives its report, such as "Disk full in circuit file writer\n". Other exceptions
  // pass through to the caller.
  try {
    return "returned " + Describe(write());
  } catch (const FatalError& error) {
    return FatalReport(error);
  }
}

// A text of `size` bytes in lines, so that a cut or a mix shows.
std::string LinesOf(size_t size, char letter) {
  // The number after a letter is that letter's position counted from 1, so with 'E' the text
  // begins E1, E5, E9, E13, one to a line. Bytes that are missing or shifted therefore break the
  // sequence.
  std::string text;
  while (text.size() < size) {
    text.push_back(letter);
    text.append(std::to_string(text.size()));
    text.append("\r\n");
  }
  // The last line may overshoot; cutting it gives exactly the size asked for, even in the middle
  // of a line.
  text.resize(size);
  return text;
}

TEST_F(FileSystemTest, InPlaceRewritePastTheSizeLimitLeavesTheEarlierFileAsItWas) {
  // In the last row the text is exactly as long as the limit, 2048 bytes, and must still be
  // accepted.
  const struct {
    size_t earlier_size;
    size_t new_size;
    rlim_t limit;
    bool ignore_sigxfsz;
    const char* outcome;
  } cases[] = {
      // The text would pass the limit: refused before the earlier text is
      // touched, whether or not SIGXFSZ is ignored.
      {3290, 4000, 1024, true, "Disk full in circuit file writer\n"},
      {3290, 4000, 1024, false, "Disk full in circuit file writer\n"},
      // Shorter than the earlier file but still past the limit: a write
      // would stop at the limit.
      {3290, 2000, 1024, false, "Disk full in circuit file writer\n"},
      // Within the limit though the earlier file is not: cut to its length.
      {3290, 2000, 2048, false, "returned success"},
      {1000, 2048, 2048, false, "returned success"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier_size) + " -> " + std::to_string(c.new_size) + " under " +
                 std::to_string(c.limit));
    // The case before left a LOCKED folder behind, in which a second setup would fail, so a fresh
    // test folder is made for the next one.
    TearDown();
    SetUp();
    const std::string earlier = LinesOf(c.earlier_size, 'E');
    const std::string text = LinesOf(c.new_size, 'N');
    const std::string file = LockedFolderWithWritableFile(dir_, earlier);
    const ino_t inode = StatOf(file).st_ino;
    std::string report = RunInChild([&]() -> std::string {
      if (std::string problem = BecomeNobody(); !problem.empty()) return problem;
      // Under SIG_DFL a write past the limit would kill the child, so getting a "Disk full" report
      // back shows that no such write was tried.
      signal(SIGXFSZ, c.ignore_sigxfsz ? SIG_IGN : SIG_DFL);
      const struct rlimit limit = {c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
      std::string outcome = Outcome([&] { return ReplaceFileWhole(file, text); });
      return outcome == c.outcome ? "" : outcome;
    });
    EXPECT_EQ(report, "");
    const bool written = std::string(c.outcome) == "returned success";
    const std::string now = ReadWhole(file);
    // Compared inside EXPECT_TRUE so that a mismatch prints a size and not kilobytes of text.
    EXPECT_TRUE(now == (written ? text : earlier))
        << (written ? "not the new text" : "not the earlier text") << "; " << now.size()
        << " bytes";
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(Entries("LOCKED"), std::set<std::string>{"F.CKT"});
  }
}

// Makes fallocate fail as on a file system that cannot reserve space (some
// network ones). True when the filter is in place.
bool RefuseFallocate() {
  // The first instruction loads the system call number. If it is fallocate, the jump skips 0
  // instructions and reaches the one returning EOPNOTSUPP; otherwise it skips 1 and lands on the
  // one that allows the call.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  // Without no_new_privs a process that is not root may not install a filter. The filter cannot be
  // taken off again, so this belongs in a child that is about to end.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(FileSystemTest, InPlaceRewriteOnAFullDiskLeavesTheEarlierFileAsItWas) {
  const std::string earlier = LinesOf(3290, 'E');
  // With 4 KiB pages the earlier text occupies one page and the new one needs ten, which is too
  // much for a filled disk but fits the 16 pages of an emptied one.
  const std::string text = LinesOf(40000, 'N');
  const std::string small = Path("SMALL");
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(small.c_str(), 0777), 0);
  // The mount tree is made private before the tmpfs is mounted, because on a shared tree the new
  // mount would spread to the parent's namespace.
  std::string report = RunInChild([&]() -> std::string {
    // A small file system of the child's own, gone when the child ends.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
      // A skip declared in the child would not reach the parent's test runner, so the reason
      // travels as a report whose prefix the parent looks for.
      return std::string("skip: no private tmpfs: ") + strerror(errno);
    }
    const std::string file = LockedFolderWithWritableFile(small, earlier);
    // Fill what is left, so that the new text has only the earlier one's room.
    const std::string filler = small + "/FILLER";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'f');
    // A short write still counts as progress; the loop ends when nothing more fits.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
    if (std::string problem = BecomeNobody(); !problem.empty()) return problem;
    std::string problems;
    // The checks run here, in the child, because the parent cannot see this mount; problems are
    // gathered as text instead of being raised as expectations.
    auto expect = [&](const std::string& when, const std::string& outcome, const std::string& now) {
      std::string seen = Outcome([&] { return ReplaceFileWhole(file, text); });
      if (seen != outcome) problems += when + ": outcome " + seen + "; ";
      if (ReadWhole(file) != now) problems += when + ": not the text expected; ";
      if (Entries("SMALL/LOCKED") != std::set<std::string>{"F.CKT"}) {
        problems += when + ": other files left; ";
      }
    };
    // This run needs a working fallocate, so it comes before the filter is installed for good.
    expect("full", "Disk full in circuit file writer\n", earlier);
    if (!RefuseFallocate()) return problems + "cannot refuse fallocate";
    expect("full, no reservation", "Disk full in circuit file writer\n", earlier);
    // Deleting a name needs write permission on its folder, not on the file, so "nobody" can
    // remove the filler that root made.
    unlink(filler.c_str());
    expect("room, no reservation", "returned success", text);
    return problems;
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

TEST_F(FileSystemTest, TerminationDuringAnInPlaceRewriteWaitsUntilTheTextIsWhole) {
  const std::string earlier = LinesOf(3290, 'E');
  // Large enough that the rewrite is still going on when the signal comes.
  const std::string text = LinesOf(32 * 1024 * 1024, 'N');
  const std::string file = LockedFolderWithWritableFile(dir_, earlier);
  pid_t child = fork();
  if (child == 0) {
    if (!BecomeNobody().empty()) _exit(3);
    InstallTerminationHandlers();
    try {
      ReplaceFileWhole(file, text);
    } catch (...) {
    }
    _exit(0);
  }
  ASSERT_GT(child, 0);
  // The file changes size only once the rewrite has begun.
  bool begun = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !begun && std::chrono::steady_clock::now() < until;) {
    // An in-place rewrite adds no second name to watch for, so a size other than 3290 is the sign
    // that it has started.
    begun = StatOf(file).st_size != static_cast<off_t>(earlier.size());
  }
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

  ASSERT_TRUE(begun) << "the rewrite did not begin";
  // Death by SIGTERM together with a complete text shows that the signal was held back during the
  // rewrite and took effect afterwards. Through a temporary file it would be the earlier text that
  // survives.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the rewrite finished before the signal came";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  const std::string now = ReadWhole(file);
  EXPECT_TRUE(now == text) << "the new text is not whole: " << now.size() << " bytes";
}

// Writes the text in two halves with a pause between, as a slow disk or a
// busy machine might: wide enough for a second writer to come in between.
int WriteWithAPause(int fd, std::string_view contents) {
  if (int error_number = WriteAll(fd, contents.substr(0, contents.size() / 2)))
    return error_number;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  return WriteAll(fd, contents.substr(contents.size() / 2));
}

// Two designers answer the name question at once with one file in a folder
// they may not write: each rewrites it in place, and what is left is one of
// the two texts whole, never the start of one with the rest of the other.
TEST_F(FileSystemTest, TwoDesignersRewritingOneFileInPlaceLeaveOneWholeText) {
  const std::string texts[] = {LinesOf(1181, 'A'), LinesOf(3290, 'B')};
  const std::string file = LockedFolderWithWritableFile(dir_, LinesOf(2000, 'E'));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
      writers[w] = fork();
      if (writers[w] == 0) {
        close(start[1]);
        char go;
        if (!BecomeNobody().empty() || read(start[0], &go, 1) != 1) _exit(3);
        try {
          _exit(ReplaceFileWhole(file, texts[w], WriteWithAPause) == CreateFailure::kNone ? 0 : 4);
        } catch (...) {
          _exit(5);
        }
      }
      ASSERT_GT(writers[w], 0);
    }
    close(start[0]);
    // Both released at once.
    ASSERT_EQ(write(start[1], "gg", 2), 2);
    close(start[1]);
    for (pid_t writer : writers) {
      int status = 0;
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string now = ReadWhole(file);
    EXPECT_TRUE(now == texts[0] || now == texts[1])
        << now.size() << " bytes, from " << now.substr(0, 8) << " to "
        << now.substr(now.size() > 8 ? now.size() - 8 : 0);
    EXPECT_EQ(Entries("LOCKED"), std::set<std::string>{"F.CKT"});
  }
}

// Writes half the text, then fails as a failing device would.
int FailHalfway(int fd, std::string_view contents) {
  // What WriteAll returns is dropped, so EIO is reported however the first half went. Of a 5000
  // byte text, 2500 bytes are handed on.
  WriteAll(fd, contents.substr(0, contents.size() / 2));
  return EIO;
}

TEST_F(FileSystemTest, AWriteFailingAfterTheEarlierTextWasOverwrittenSaysItWasLost) {
  // Through a temporary file the earlier text survives; in place it cannot,
  // and the report says so.
  const std::string earlier = LinesOf(3290, 'E');
  const std::string text = LinesOf(5000, 'N');
  const std::string in_place = LockedFolderWithWritableFile(dir_, earlier);
  WriteWhole(Path("OPEN.CKT"), earlier);
  ASSERT_EQ(chmod(Path("OPEN.CKT").c_str(), 0666), 0);
  std::string report = RunInChild([&]() -> std::string {
    if (std::string problem = BecomeNobody(); !problem.empty()) return problem;
    std::string problems;
    // The same failing writer is used for both files, so the extra line about the lost text can
    // only come from the way each file is written.
    std::string outcome = Outcome([&] { return ReplaceFileWhole(in_place, text, FailHalfway); });
    if (outcome != "Device I/O error in circuit file writer\nThe earlier text of " + in_place +
                       " could not be kept\n") {
      problems += "in place: " + outcome + "; ";
    }
    outcome = Outcome([&] { return ReplaceFileWhole(Path("OPEN.CKT"), text, FailHalfway); });
    if (outcome != "Device I/O error in circuit file writer\n") problems += "beside: " + outcome;
    return problems;
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(ReadWhole(Path("OPEN.CKT")), earlier);
  EXPECT_EQ(Entries(), (std::set<std::string>{"LOCKED", "OPEN.CKT"}));
  // The content of F.CKT is left unchecked, as neither text is whole there; only stray files would
  // be an error.
  EXPECT_EQ(Entries("LOCKED"), std::set<std::string>{"F.CKT"});
}

// "self" is resolved for the process that follows the link, so such a link leads to this
// descriptor only where that process holds it.
std::string DescriptorLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// What is left to read on `fd`, from `offset`.
std::string ReadFrom(int fd, off_t offset) {
  // pread takes its own offset and leaves the descriptor's position alone, so it does not matter
  // where earlier writes left it.
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, offset)) > 0; offset += n) {
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

TEST_F(FileSystemTest, LinksBehindProcSelfFdAreWrittenThroughTheNameGiven) {
  // A pipe: its link reads "pipe:[N]", which is no path.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(symlink(DescriptorLink(pipe_fds[1]).c_str(), Path("TO_PIPE").c_str()), 0);
  // A socket cannot be opened by name at all.
  int socket_fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socket_fds), 0);
  ASSERT_EQ(symlink(DescriptorLink(socket_fds[0]).c_str(), Path("TO_SOCKET").c_str()), 0);
  // A file whose name is gone: its link reads ".../GONE.CKT (deleted)".
  int gone = open(Path("GONE.CKT").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(gone, 0);
  ASSERT_EQ(write(gone, kEarlierText.data(), kEarlierText.size()),
            static_cast<ssize_t>(kEarlierText.size()));
  ASSERT_EQ(unlink(Path("GONE.CKT").c_str()), 0);
  ASSERT_EQ(symlink(DescriptorLink(gone).c_str(), Path("TO_GONE").c_str()), 0);
  const std::set<std::string> before = Entries();

  // The text is far smaller than a pipe's buffer, so this call can finish although nothing reads
  // from the pipe until later.
  EXPECT_EQ(Describe(ReplaceFileWhole(Path("TO_PIPE"), kNewText)), "success");
  // Opening a socket by name fails with ENXIO, which the creation mapping turns into "File not
  // found".
  EXPECT_EQ(Describe(ReplaceFileWhole(Path("TO_SOCKET"), kNewText)), "File not found");
  EXPECT_EQ(Describe(ReplaceFileWhole(Path("TO_GONE"), kNewText)), "success");

  // This is the test's own write end; left open, it would keep the read loop below waiting for
  // more.
  close(pipe_fds[1]);
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  EXPECT_EQ(received, kNewText);
  EXPECT_EQ(ReadFrom(gone, 0), kNewText);
  // Taking the link's text for a path would have created a file named "GONE.CKT (deleted)", which
  // would show here.
  EXPECT_EQ(Entries(), before);
  for (const char* link : {"TO_PIPE", "TO_SOCKET", "TO_GONE"}) {
    EXPECT_TRUE(S_ISLNK(StatOf(Path(link)).st_mode)) << link;
  }
  for (int fd : {pipe_fds[0], socket_fds[0], socket_fds[1], gone}) close(fd);
}

TEST_F(FileSystemTest, TheProgramsOwnOutputRedirectedToAFileTakesTheTextWhereItStands) {
  for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    SCOPED_TRACE(stream);
    TearDown();
    SetUp();
    const std::string transcript = Path("TRANSCRIPT.TXT");
    WriteWhole(transcript, "the session so far\n");
    const ino_t inode = StatOf(transcript).st_ino;
    const char* device = stream == STDOUT_FILENO ? "/dev/stdout" : "/dev/stderr";
    ASSERT_EQ(symlink(device, Path("LINK.CKT").c_str()), 0);
    // The redirection is made in a child so that the test runner keeps its own output streams.
    std::string report = RunInChild([&]() -> std::string {
      int fd = open(transcript.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0 || dup2(fd, stream) < 0) return "cannot redirect";
      CreateFailure failure = ReplaceFileWhole(Path("LINK.CKT"), kNewText);
      // These 13 bytes go out through the same descriptor, which shows that the stream is still
      // open and stands right after the new text.
      if (write(stream, "and after it\n", 13) != 13) return "cannot write after";
      return failure == CreateFailure::kNone ? "" : Describe(failure);
    });
    EXPECT_EQ(report, "");
    // Truncating the transcript would have lost its first line, and replacing it by a new file
    // would have lost the last one.
    EXPECT_EQ(ReadWhole(transcript), "the session so far\n" + kNewText + "and after it\n");
    EXPECT_EQ(StatOf(transcript).st_ino, inode);
    EXPECT_EQ(Entries(), (std::set<std::string>{"LINK.CKT", "TRANSCRIPT.TXT"}));
  }
}

}  // namespace
}  // namespace morvane
