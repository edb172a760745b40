// Every file morvane-sim writes goes through here: checked against the
// circuit file before any work is done, written whole or not at all after
// the work has succeeded, and never over the file it was read from.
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
  // circuit file itself (the same device and inode, whatever the name).
  // Writes nothing.
  void Add(const std::string& option, const std::string& path);

  // Whether an output of that option was added.
  bool Has(const std::string& option) const;

  // Writes each file output of `option`, or keeps the text for standard
  // output. A regular file is replaced by a new one renamed over it, so a
  // failure leaves the earlier file as it was and no temporary file behind; a
  // device or FIFO takes the text in place. Throws FileError on failure.
  void Write(const std::string& option, std::string_view content);

  // The texts kept for standard output, in the order their outputs were added.
  void WriteToStandardOutput(std::ostream& out) const;

 private:
  struct Output {
    std::string option, path;
    bool standard_output = false;
    std::string content;
  };
  bool input_known_ = false;
  unsigned long long input_device_ = 0, input_inode_ = 0;
  std::vector<Output> outputs_;
};

// Writes `content` to `path` whole or not at all, as above. Throws FileError.
void WriteWholeFile(const std::string& path, std::string_view content);

// A write past the file-size limit then fails with EFBIG like any other
// failed write, instead of ending the program with a partial file.
void IgnoreFileSizeSignal();

// Writes `text` to standard output and closes it, the last step of a run:
// returns `status`, or 2 with a message on `err` when any of it was lost (a
// full disk, a closed descriptor).
int WriteStandardOutput(std::string_view text, int status, std::ostream& err);

}  // namespace morvane::sim
