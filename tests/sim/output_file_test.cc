// The files morvane-sim writes, as a user's shell runs it: never over the
// circuit file, nothing before the work has succeeded, each file whole or not
// at all, and standard output written and checked to the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "sim/report/output_file.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/sim_run.h"

namespace morvane::sim {
namespace {

class OutputFile : public ::testing::Test {
 protected:
  OutputFile() {
    circuit_ = testing::DesignedCircuitFile({'L', 2, 10, 1000});
    Write(dir_ / "lp.ckt", circuit_);
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  // morvane-sim in the test's folder under `script`, a shell command that
  // ends in exec "$@", with the signals and limits a shell would give it
  // (SIGXFSZ not ignored).
  PipeRun ShellSim(const std::string& script, const Arguments& arguments) const {
    Arguments shell = {"-c", script, "sh", MORVANE_SIM_BINARY};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    morvane::testing::PipeRunOptions options;
    options.working_directory = dir_.path();
    return RunWithInput("/bin/sh", "", options, shell);
  }
  TemporaryDirectory dir_;
  std::string circuit_;
};

TEST_F(OutputFile, NeverReplacesTheCircuitFileWhateverItsName) {
  ASSERT_EQ(link(Path("lp.ckt").c_str(), Path("hard.ckt").c_str()), 0);
  ASSERT_EQ(symlink("lp.ckt", Path("soft.ckt").c_str()), 0);
  for (const Arguments& outputs :
       {Arguments{"--svg", Path("lp.ckt")}, Arguments{"--csv", Path("hard.ckt")},
        Arguments{"--spice", Path("soft.ckt")}, Arguments{"--csv", dir_.path() + "/./lp.ckt"}}) {
    Arguments arguments = {Path("lp.ckt"), "--trials", "10"};
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    PipeRun run = Sim(arguments);
    EXPECT_EQ(run.exit_status, 2) << outputs[1];
    EXPECT_NE(
        run.err.find("is the circuit file being read; " + outputs[0] + " will not overwrite it"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFileBytes(Path("lp.ckt")), circuit_) << outputs[1];
  }
}

TEST_F(OutputFile, AFailedRunChangesNoFile) {
  std::string bad = circuit_;
  bad.replace(bad.find("RES 12  13"), 10, "RES 12  99");
  Write(Path("bad.ckt"), bad);
  Write(Path("old.cir"), "earlier netlist\n");
  PipeRun run = Sim({Path("bad.ckt"), "--spice", Path("old.cir"), "--csv", Path("new.csv"), "--svg",
                     Path("new.svg")});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.err.find("node 99 connects to nothing"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(Path("old.cir")), "earlier netlist\n");
  EXPECT_EQ(ListDirectory(dir_.path()), (Arguments{"bad.ckt", "lp.ckt", "old.cir"}));
}

TEST_F(OutputFile, AReplacedFileKeepsItsPermissionsOwnerAndLinks) {
  Write(Path("s.csv"), "old");
  ASSERT_EQ(chmod(Path("s.csv").c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(Path("s.csv").c_str(), 1234, 5678), 0);
  }
  Write(Path("real.svg"), "old");
  ASSERT_EQ(symlink("real.svg", Path("link.svg").c_str()), 0);
  PipeRun run = Sim({Path("lp.ckt"), "--trials", "10", "--spread-trials", "10", "--csv",
                     Path("s.csv"), "--svg", Path("link.svg")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  struct stat status {};
  ASSERT_EQ(stat(Path("s.csv").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 5678u);
  }
  EXPECT_EQ(ReadFileBytes(Path("s.csv")).rfind("frequency_hz,", 0), 0u);
  ASSERT_EQ(lstat(Path("link.svg").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(ReadFileBytes(Path("real.svg")).rfind("<?xml", 0), 0u);
  EXPECT_EQ(ListDirectory(dir_.path()), (Arguments{"link.svg", "lp.ckt", "real.svg", "s.csv"}));
}

// An output that is standard output follows the report instead of
// overwriting it from the start, whether named "-" or by a path.
TEST_F(OutputFile, StandardOutputTakesOutputsAfterTheReport) {
  const Arguments base = {Path("lp.ckt"), "--trials", "10"};
  auto with = [&](const Arguments& extra) {
    Arguments arguments = base;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  };
  PipeRun files = Sim(with({"--csv", Path("s.csv"), "--spice", Path("s.cir")}));
  ASSERT_EQ(files.exit_status, 0) << files.err;
  const std::string report = files.out, csv = ReadFileBytes(Path("s.csv")),
                    spice = ReadFileBytes(Path("s.cir"));

  PipeRun dash = Sim(with({"--csv", "-", "--spice", "-"}));
  EXPECT_EQ(dash.exit_status, 0) << dash.err;
  EXPECT_EQ(dash.out, report + csv + spice);

  PipeRun named = ShellSim("exec \"$@\" > out.txt", with({"--csv", "/dev/stdout"}));
  EXPECT_EQ(named.exit_status, 0) << named.err;
  EXPECT_EQ(ReadFileBytes(Path("out.txt")), report + csv);
}

// morvane-sim has no signal handler to remove a temporary file: a signal
// that comes while a file is replaced waits until the new file is in place.
TEST_F(OutputFile, ASignalDuringAReplacementWaitsUntilTheFileIsWhole) {
  const std::string path = Path("s.csv");
  Write(path, "earlier sweep\n");
  // Large enough that the write is still going on when the signal comes.
  const std::string text(32 * 1024 * 1024, 'x');
  const pid_t child = fork();
  if (child == 0) {
    try {
      WriteWholeFile(path, text);
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  ASSERT_GT(child, 0);
  bool seen = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !seen && std::chrono::steady_clock::now() < until;) {
    seen = ListDirectory(dir_.path()).size() > 2;
  }
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

  ASSERT_TRUE(seen) << "no temporary file appeared";
  ASSERT_TRUE(WIFSIGNALED(status))
      << "the write ended before the signal, with status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(ReadFileBytes(path) == text) << "the new file is not whole";
  EXPECT_EQ(ListDirectory(dir_.path()), (Arguments{"lp.ckt", "s.csv"}));
}

// Under a file-size limit the write fails like any other: a message, status
// 2, the earlier file kept and no temporary file left.
TEST_F(OutputFile, ASizeLimitLeavesTheEarlierFile) {
  Write(Path("s.csv"), "earlier sweep\n");
  PipeRun run = ShellSim("ulimit -f 1; exec \"$@\"",
                         {Path("lp.ckt"), "--trials", "10", "--csv", Path("s.csv")});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.err.find("s.csv: cannot write: File too large"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(Path("s.csv")), "earlier sweep\n");
  EXPECT_EQ(ListDirectory(dir_.path()), (Arguments{"lp.ckt", "s.csv"}));
}

TEST_F(OutputFile, LostStandardOutputIsAnError) {
  const struct {
    const char* redirection;
    const char* cause;
  } losses[] = {{"> /dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
  for (const auto& loss : losses) {
    for (const Arguments& arguments :
         {Arguments{Path("lp.ckt"), "--trials", "10"},
          Arguments{Path("lp.ckt"), "--trials", "10", "--json"}, Arguments{"--help"}}) {
      PipeRun run = ShellSim(std::string("exec \"$@\" ") + loss.redirection, arguments);
      EXPECT_EQ(run.exit_status, 2) << loss.redirection << " " << arguments.back();
      EXPECT_EQ(run.err,
                std::string("morvane-sim: cannot write standard output: ") + loss.cause + "\n");
    }
  }
}

}  // namespace
}  // namespace morvane::sim
