#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvane::testing {

struct PipeRunOptions {
  std::string working_directory;  // empty: the test's own
  long file_size_limit = -1;      // bytes, SIGXFSZ at its default; -1: none
  int timeout_seconds = 30;
};

struct PipeRun {
  std::string out;
  std::string err;
  int exit_status = -1;  // when it exited
  int signal = 0;        // when a signal ended it
  bool timed_out = false;
};

// Runs `program` with `input` on standard input and both outputs captured
// through pipes, so the program is in pipe mode. Never waits past the
// timeout: the program is killed then.
PipeRun RunWithInput(const std::string& program, const std::string& input,
                     const PipeRunOptions& options = {},
                     const std::vector<std::string>& arguments = {});

// The same with `body` in place of a program: a fork of this process runs it
// on the pipes and exits with what it returns.
PipeRun RunFunctionWithInput(const std::function<int()>& body, const std::string& input,
                             const PipeRunOptions& options = {});

// A fresh directory under /tmp, removed with everything in it at the end of
// the scope.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
std::vector<std::string> ListDirectory(const std::string& path);

}  // namespace morvane::testing
