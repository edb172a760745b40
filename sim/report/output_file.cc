#include "sim/report/output_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// The file an output would replace or create, for telling whether two
// outputs are one: an existing regular file by its device and inode, a new
// one by its folder resolved and its own name. A device or a FIFO takes each
// text as it comes, one after the other, so it is never one output too many:
// "" for it. Throws FileError where nothing could be created: a folder, or a
// folder on the way that is missing.
std::string Identity(const std::string& path) {
  LinkTarget target;
  if (int error_number = FollowLinks(path, target)) Fail(path, "cannot create", error_number);
  if (target.exists) {
    if (S_ISDIR(target.status.st_mode)) Fail(path, "cannot create", EISDIR);
    if (!S_ISREG(target.status.st_mode)) return "";
    return "file " + std::to_string(target.status.st_dev) + ":" +
           std::to_string(target.status.st_ino);
  }
  const std::string folder = DirectoryOf(target.path);
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) Fail(path, "cannot create", errno);
  if (!S_ISDIR(status.st_mode)) Fail(path, "cannot create", ENOTDIR);
  const std::string name = target.path.substr(target.path.find_last_of('/') + 1);
  char resolved[PATH_MAX];
  const bool known = realpath(folder.c_str(), resolved) != nullptr;
  return "new " + (known ? std::string(resolved) : folder) + "/" + name;
}

// Where a file output's text goes, links followed: into a regular file
// replaced through a temporary one, or in place into anything else.
struct Destination {
  std::string path;
  bool in_place = false;
  struct stat earlier {};
  bool exists = false;
};

Destination DestinationOf(const std::string& path) {
  LinkTarget target;
  if (int error_number = FollowLinks(path, target)) Fail(path, "cannot create", error_number);
  if (target.exists && S_ISDIR(target.status.st_mode)) Fail(path, "cannot create", EISDIR);
  return {target.path, target.exists && !S_ISREG(target.status.st_mode), target.status,
          target.exists};
}

void WriteThere(const std::string& path, const std::string& there, std::string_view content) {
  const WriteOutcome outcome = WriteInPlace(there, content);
  if (!outcome.done())
    Fail(path, outcome.step == WriteOutcome::kOpen ? "cannot open" : "cannot write",
         outcome.error_number);
}

[[noreturn]] void FailReplacement(const std::string& path, const WriteOutcome& outcome) {
  Fail(path, outcome.step == WriteOutcome::kOpen ? "cannot create" : "cannot write",
       outcome.error_number);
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
  Output output{option, path, IsStandardOutput(path), "", false, ""};
  if (!output.standard_output) output.identity = Identity(path);
  for (const Output& earlier : outputs_)
    if (!output.identity.empty() && earlier.identity == output.identity)
      throw FileError(path, "is the file " + earlier.option + " writes too; give " + option +
                                " a file of its own");
  outputs_.push_back(std::move(output));
}

bool OutputFiles::Has(const std::string& option) const {
  for (const Output& output : outputs_)
    if (output.option == option) return true;
  return false;
}

std::string OutputFiles::OnStandardOutput() const {
  for (const Output& output : outputs_)
    if (output.standard_output) return output.option;
  return "";
}

void OutputFiles::Write(const std::string& option, std::string_view content) {
  for (Output& output : outputs_) {
    if (output.option != option) continue;
    output.content = content;
    output.given = true;
  }
}

void OutputFiles::WriteFiles() {
  std::vector<Destination> destinations;
  std::vector<const Output*> replaced;
  for (const Output& output : outputs_)
    if (output.given && !output.standard_output) {
      destinations.push_back(DestinationOf(output.path));
      replaced.push_back(&output);
    }
  // A device or a FIFO first: what it has taken cannot be taken back, and
  // its open may wait for a reader, which it must do before any temporary
  // file exists and while a signal can still end the program.
  std::vector<Replacement> replacements;
  std::vector<const Output*> staged;
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    const Destination& destination = destinations[i];
    if (destination.in_place) {
      WriteThere(replaced[i]->path, destination.path, replaced[i]->content);
      continue;
    }
    replacements.push_back(
        {destination.path, destination.exists ? &destination.earlier : nullptr, replaced[i]->content});
    staged.push_back(replaced[i]);
  }
  std::size_t failed = 0;
  const WriteOutcome outcome = ReplaceTogether(replacements, failed);
  if (!outcome.done()) FailReplacement(staged[failed]->path, outcome);
}

void OutputFiles::WriteToStandardOutput(std::ostream& out) const {
  for (const Output& output : outputs_)
    if (output.standard_output) out << output.content;
}

void WriteWholeFile(const std::string& path, std::string_view content) {
  const Destination destination = DestinationOf(path);
  if (destination.in_place) return WriteThere(path, destination.path, content);
  std::size_t failed = 0;
  const WriteOutcome outcome = ReplaceTogether(
      {{destination.path, destination.exists ? &destination.earlier : nullptr, content}}, failed);
  if (!outcome.done()) FailReplacement(path, outcome);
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
