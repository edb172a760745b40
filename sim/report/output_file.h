// Every file morvane-sim writes goes through here: checked against the
// circuit file and against each other before any work is done, written
// together after the work has succeeded, whole or not at all, and never over
// the file it was read from.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::sim {

// The outputs of one run. Each is named with its option ("--csv") and a path;
// "-", or a path that is the same file as standard output, means standard
// output, whose outputs come after the report in the order they were added.
class OutputFiles {
 public:
  // `input` is the circuit file's path, "-" for standard input.
  explicit OutputFiles(const std::string& input);

  // Throws OptionsError for an empty name, FileError for one that is the
  // circuit file itself (the same device and inode, whatever the name), the
  // file of an output added before (the same device and inode, or the same
  // path once links and folders are resolved where it does not exist yet),
  // a folder, or a name in a folder that does not exist. Writes nothing.
  void Add(const std::string& option, const std::string& path);

  // Whether an output of that option was added.
  bool Has(const std::string& option) const;

  // The option of the first output on standard output; "" when none is.
  std::string OnStandardOutput() const;

  // Keeps the text of each output of `option`, for WriteFiles or, on
  // standard output, for WriteToStandardOutput. Writes nothing.
  void Write(const std::string& option, std::string_view content);

  // Writes every file output given its text, as one step: a device or FIFO
  // takes its text in place first; then each regular file's new text is
  // written beside it, and only once all are ready are they renamed over the
  // earlier files, which keep their permissions, owner and group. A failure
  // on any of them leaves every regular file as it was and no temporary file
  // behind. Throws FileError.
  void WriteFiles();

  // The texts kept for standard output, in the order their outputs were added.
  void WriteToStandardOutput(std::ostream& out) const;

 private:
  struct Output {
    std::string option, path;
    bool standard_output = false;
    std::string identity;  // the file it replaces or creates, for telling two outputs apart
    bool given = false;    // its text has come
    std::string content;
  };
  bool input_known_ = false;
  unsigned long long input_device_ = 0, input_inode_ = 0;
  std::vector<Output> outputs_;
};

// Writes `content` to `path` whole or not at all, as WriteFiles does for one
// file. Throws FileError.
void WriteWholeFile(const std::string& path, std::string_view content);

// A write past the file-size limit then fails with EFBIG like any other
// failed write, instead of ending the program with a partial file.
void IgnoreFileSizeSignal();

// Writes `text` to standard output and closes it, the last step of a run:
// returns `status`, or 2 with a message on `err` when any of it was lost (a
// full disk, a closed descriptor).
int WriteStandardOutput(std::string_view text, int status, std::ostream& err);

}  // namespace morvane::sim
