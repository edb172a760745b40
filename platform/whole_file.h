// Writing a file whole or not at all, the way both programs do it: a regular
// file is replaced by a temporary file written beside it, synced and renamed
// over it, keeping the earlier file's owner, group and permission bits; a
// device or a FIFO takes the text in place. Nothing here ends the program or
// words a failure: each program tells the step and errno in its own way, and
// keeps its own rules on top (what it refuses, where it falls back).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// errno, or 0 once every byte of `contents` is written at the file's offset.
int WriteAll(int fd, std::string_view contents);

// How the text goes into the open file; a test may make it fail partway.
using WriteStep = int (*)(int fd, std::string_view contents);

// errno or 0. EINVAL: a file that cannot be synced has nothing to wait for.
int SyncFile(int fd);

// errno or 0. On Linux the descriptor is gone even when close reports EINTR.
int CloseFile(int fd);

// EFBIG when `contents` would pass the file-size limit, or 0. Checked before
// anything is written: past the limit a write stops short (and the system
// sends SIGXFSZ, which would end the program without a word).
int PastTheSizeLimit(std::string_view contents);

// The folder a path names its file in: "." for a bare name.
std::string DirectoryOf(const std::string& path);

// What a name leads to once symbolic links are followed, as open() would.
struct LinkTarget {
  std::string path;
  bool exists = false;
  struct stat status {};
};

// errno, or 0 with `target` filled. A dangling link leads to the missing file
// it names, which a replacement then creates, as open(O_CREAT) does.
int FollowLinks(const std::string& name, LinkTarget& target);

// The step at which writing stopped, with its errno.
struct WriteOutcome {
  enum Step {
    kDone,
    kOpen,    // the file or its temporary could not be opened: nothing written
    kWrite,   // writing, setting the attributes, syncing or closing
    kRename,  // putting the temporary in place; the earlier file is as it was
  };
  Step step = kDone;
  int error_number = 0;
  bool done() const { return step == kDone; }
};

// Whether opening a FIFO without a reader waits for one.
enum class ReaderAbsent {
  // It waits, as a shell's redirection does; a signal can still end the wait.
  kWait,
  // It fails at once with ENXIO, for a program whose keys cannot end a wait
  // (a terminal in raw mode).
  kFail,
};

// A device, a FIFO, a pipe or a terminal at `path`, opened as it stands and
// given the text; there is nothing to replace and nothing to sync.
WriteOutcome WriteInPlace(const std::string& path, std::string_view contents,
                          WriteStep write_step = WriteAll,
                          ReaderAbsent reader_absent = ReaderAbsent::kWait);

// Whether a signal that ends the program may do so while the temporary file
// is being written.
enum class WhileWriting {
  // It waits until the file is in place or removed, so that no program
  // without a handler leaves a temporary file behind.
  kSignalsWait,
  // It ends the program at once; the handler of InstallTerminationHandlers
  // removes the registered temporary file.
  kHandlerRemovesIt,
};

// Replaces the regular file at `path` (links already followed), or creates
// it, through a temporary file in the same folder: written, given the
// attributes, synced, closed, renamed over `path`, the folder synced. The
// file appears whole or not at all, and no temporary file is left on any
// failure. `earlier` is the status of the file replaced, whose owner, group
// and permission bits the new one keeps as far as the system lets us;
// nullptr for a new file, which gets 0666 less the umask.
WriteOutcome ReplaceThroughTemporary(const std::string& path, const struct stat* earlier,
                                     std::string_view contents, WhileWriting while_writing,
                                     WriteStep write_step = WriteAll);

// One file of a replacement of several together: the regular file at `path`
// (links already followed), or a new one, and its new text. `earlier` is as
// for ReplaceThroughTemporary and must outlive the call.
struct Replacement {
  std::string path;
  const struct stat* earlier = nullptr;
  std::string_view contents;
};

// Replaces several files as one step, so that a failure on any of them
// changes none: each text is written into a temporary file beside its
// target (given the attributes, synced, closed), and only once every one is
// ready are they renamed over their targets, in order. The termination
// signals wait from the first temporary file to the last rename, so that
// none is left behind by a program without a handler. On failure `failed` is
// the index of the file whose step failed and every temporary file is gone;
// only a failing rename, after those before it, leaves the files before it
// replaced (a rename within one folder fails only when the system itself
// does).
WriteOutcome ReplaceTogether(const std::vector<Replacement>& files, std::size_t& failed,
                             WriteStep write_step = WriteAll);

}  // namespace morvane
