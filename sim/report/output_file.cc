#include "sim/report/output_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "platform/standard_output.h"
#include "platform/whole_file.h"
#include "sim/read/errors.h"

namespace morvane::sim {
namespace {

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
  LinkTarget target;
  if (int error_number = FollowLinks(path, target)) Fail(path, "cannot create", error_number);
  const bool exists = target.exists;
  if (exists && S_ISDIR(target.status.st_mode)) Fail(path, "cannot create", EISDIR);
  if (exists && !S_ISREG(target.status.st_mode)) {
    const WriteOutcome outcome = WriteInPlace(target.path, content);
    if (!outcome.done())
      Fail(path, outcome.step == WriteOutcome::kOpen ? "cannot open" : "cannot write",
           outcome.error_number);
    return;
  }
  // morvane-sim has no handler to remove a temporary file, so the signals
  // that would end it wait until the file is in place or gone.
  const WriteOutcome outcome = ReplaceThroughTemporary(
      target.path, exists ? &target.status : nullptr, content, WhileWriting::kSignalsWait);
  if (!outcome.done())
    Fail(path, outcome.step == WriteOutcome::kOpen ? "cannot create" : "cannot write",
         outcome.error_number);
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
