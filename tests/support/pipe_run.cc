/*
 * Runs a program or a function in a forked child, feeds it input through a pipe and collects what
 * it writes, with scratch directories and file readers for checking what it leaves behind.
 * RunWithInput wraps an exec in a function body and hands it to RunFunctionWithInput, which does
 * the forking, polling and reaping. Child set-up shares the exit status with the body: 125 for an
 * exception, 126 for a failed chdir, 127 for a failed exec.
 */
#include "tests/support/pipe_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace morvane::testing {

PipeRun RunFunctionWithInput(const std::function<int()>& body, const std::string& input,
                             const PipeRunOptions& options) {
  int in[2], out[2], err[2];
  // Close-on-exec, so that a program started from another thread does not
  // inherit this one's pipes and keep its input open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(in[1]), close(out[0]), close(err[0]);
    // The copies dup2 makes do not carry close-on-exec, so the standard streams survive an exec
    // while the original pipe ends do not.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], out[1], err[1]})
      if (fd > 2) close(fd);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
      _exit(126);
    // The signals as a user's shell leaves them for the programs it starts;
    // this process ignores SIGPIPE for itself.
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    // A negative limit means none; 0 is a real limit. With SIGXFSZ at its default, a write past
    // the limit kills the child and shows up in run.signal.
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // What the body throws must not unwind into this process's copy of the
    // caller: 125 stands for it.
    int status = 125;
    try {
      status = body();
    } catch (...) {
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, so a body that
    // prints through stdio must flush it itself.
    _exit(status);
  }
  close(in[0]), close(out[1]), close(err[1]);
  // A blocking write of a large input could stall here while the child stalls on a full output
  // pipe that nobody reads.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  // If the child exits before reading all its input, write then fails with an error instead of
  // killing this process.
  signal(SIGPIPE, SIG_IGN);

  PipeRun run;
  size_t written = 0;
  int to_child = in[1];
  // With nothing to send, closing at once gives the child end of file on its first read.
  if (input.empty()) close(to_child), to_child = -1;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    poll(fds, to_child >= 0 ? 3 : 2, static_cast<int>(left.count()));
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come without POLLIN once the writers are gone; the read then returns 0, which
      // marks the stream finished.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      } else {
        (i == 0 ? out_open : err_open) = false;
        fds[i].fd = -1;
      }
    }
    if (!out_open) out[0] = -1;
    if (!err_open) err[0] = -1;
    if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // A write may be partial: if 65536 of 100000 bytes are taken, the next round offers the
      // remaining 34464.
      const ssize_t n = write(to_child, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) close(to_child), to_child = -1;
    }
  }
  if (to_child >= 0) close(to_child);
  if (out[0] >= 0) close(out[0]);
  if (err[0] >= 0) close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

PipeRun RunWithInput(const std::string& program, const std::string& input,
                     const PipeRunOptions& options, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The body runs after the chdir, so a relative program path is resolved from the working
  // directory. execv returns only on failure.
  return RunFunctionWithInput(
      [&] {
        execv(program.c_str(), argv.data());
        return 127;
      },
      input, options);
}

TemporaryDirectory::TemporaryDirectory() {
  char name[] = "/tmp/morvane-test-XXXXXX";
  // mkdtemp fills in the X's in place, so the name must be a writable array.
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
  path_ = name;
}

TemporaryDirectory::~TemporaryDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting lets callers compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace morvane::testing
