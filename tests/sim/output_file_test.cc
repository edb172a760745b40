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

// Each test gets a fresh folder that holds only lp.ckt, so an exact directory listing at the end
// of a test also shows any stray temporary file.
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
    // The word after the script becomes $0 and the rest $1 onwards, so "$@" is the binary followed
    // by its arguments. exec then puts it in the shell's place, and the exit status and signal are
    // its own.
    Arguments shell = {"-c", script, "sh", MORVANE_SIM_BINARY};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    morvane::testing::PipeRunOptions options;
    options.working_directory = dir_.path();
    return RunWithInput("/bin/sh", "", options, shell);
  }
  TemporaryDirectory dir_;
  std::string circuit_;
};

// Four routes lead to one file: its own path, a hard link, a symbolic link and a path through ./,
// so comparing path text would not be enough. The bytes are read again after each run because a
// write through either link would show there.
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
  // Both strings are 10 characters long. Should the designed circuit no longer hold this line,
  // find gives npos and replace throws, so the test cannot pass on an undamaged file.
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

// Two outputs that are one file: the later would overwrite the earlier.
// Refused before any work, whatever the names, and nothing is written; a
// device takes each text in turn, and standard output each after the report.
TEST_F(OutputFile, TwoOutputsOfOneFileAreRefused) {
  Write(Path("old.csv"), "earlier sweep\n");
  ASSERT_EQ(link(Path("old.csv").c_str(), Path("hard.csv").c_str()), 0);
  ASSERT_EQ(symlink("new.csv", Path("dangling.svg").c_str()), 0);
  const Arguments before = ListDirectory(dir_.path());
  const struct {
    Arguments outputs;
    std::string refusal;
  } cases[] = {
      {{"--csv", Path("new.csv"), "--svg", Path("new.csv")}, "new.csv: is the file --csv writes too"},
      {{"--csv", Path("new.csv"), "--svg", dir_.path() + "/./new.csv"},
       "/./new.csv: is the file --csv writes too; give --svg a file of its own"},
      {{"--csv", Path("new.csv"), "--svg", Path("dangling.svg")},
       "dangling.svg: is the file --csv writes too"},
      {{"--csv", Path("old.csv"), "--spice", Path("hard.csv")},
       "hard.csv: is the file --csv writes too; give --spice a file of its own"},
      {{"--optimize", Path("o.ckt"), "--bom", Path("o.ckt")},
       "o.ckt: is the file --optimize writes too; give --bom a file of its own"},
      {{"--optimize", Path("o.ckt"), "--spice", Path("o.ckt")}, "is the file --optimize writes too"},
  };
  for (const auto& c : cases) {
    Arguments arguments = {Path("lp.ckt"), "--trials", "10"};
    arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
    PipeRun run = Sim(arguments);
    EXPECT_EQ(run.exit_status, 2) << c.refusal;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListDirectory(dir_.path()), before) << c.refusal;
    EXPECT_EQ(ReadFileBytes(Path("old.csv")), "earlier sweep\n");
  }
  PipeRun shared = Sim({Path("lp.ckt"), "--trials", "10", "--csv", "/dev/null", "--svg",
                        "/dev/null", "--spice", "-"});
  EXPECT_EQ(shared.exit_status, 0) << shared.err;
}

// One output that cannot be written fails the run, and every other output
// is as it was: a size limit that only the plot passes, a full device behind
// the parts list, a folder that is not there.
TEST_F(OutputFile, AnOutputThatFailsLeavesEveryOtherAsItWas) {
  const struct {
    std::string script;
    Arguments outputs;
    std::string message;
  } cases[] = {
      // 20 kB: the sweep (13 kB) fits, the plot (65 kB) does not.
      {"ulimit -f 40; exec \"$@\"",
       {"--csv", "s.csv", "--svg", "s.svg", "--spice", "s.cir"},
       "s.svg: cannot write: File too large"},
      {"exec \"$@\"", {"--optimize", "s.ckt", "--bom", "/dev/full"},
       "/dev/full: cannot write: No space left on device"},
      {"exec \"$@\"", {"--optimize", "s.ckt", "--bom", "/nonexist/x.csv"},
       "/nonexist/x.csv: cannot create: No such file or directory"},
      {"exec \"$@\"", {"--csv", "s.csv", "--svg", "/nonexist/x.svg"},
       "/nonexist/x.svg: cannot create: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    for (const char* name : {"s.csv", "s.svg", "s.cir", "s.ckt"}) Write(Path(name), "earlier\n");
    Arguments arguments = {Path("lp.ckt"), "--trials", "100"};
    arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
    PipeRun run = ShellSim(c.script, arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "morvane-sim: " + c.message + "\n");
    for (const char* name : {"s.csv", "s.svg", "s.cir", "s.ckt"})
      EXPECT_EQ(ReadFileBytes(Path(name)), "earlier\n") << name;
    EXPECT_EQ(ListDirectory(dir_.path()),
              (Arguments{"lp.ckt", "s.cir", "s.ckt", "s.csv", "s.svg"}));
  }
}

// JSON on standard output must be the whole of it, or no reader can parse
// it: another output there is refused with the way to have both.
TEST_F(OutputFile, JsonOnStandardOutputIsAllThatGoesThere) {
  for (const Arguments& outputs :
       {Arguments{"--json", "--csv", "-"}, Arguments{"--spice", "/dev/stdout", "--json"},
        Arguments{"--optimize", Path("o.ckt"), "--json", "--bom", "-"},
        Arguments{"--optimize", "-", "--json"}}) {
    Arguments arguments = {Path("lp.ckt"), "--trials", "10"};
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    PipeRun run = Sim(arguments);
    EXPECT_EQ(run.exit_status, 2) << outputs[1];
    EXPECT_NE(run.err.find("--json puts the report on standard output, where "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the JSON would no longer parse"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("a file name"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // The way the message gives: the JSON alone on standard output.
  PipeRun both = ShellSim("exec \"$@\" 3> c.csv",
                          {Path("lp.ckt"), "--trials", "10", "--json", "--csv", "/dev/fd/3"});
  ASSERT_EQ(both.exit_status, 0) << both.err;
  EXPECT_EQ(both.out.front(), '{');
  EXPECT_EQ(both.out.substr(both.out.size() - 2), "}\n");
  EXPECT_EQ(ReadFileBytes(Path("c.csv")).rfind("frequency_hz,", 0), 0u);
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
  // These become the expected text, which requires that runs with the same circuit and trials
  // print the same report wherever the outputs go.
  const std::string report = files.out, csv = ReadFileBytes(Path("s.csv")),
                    spice = ReadFileBytes(Path("s.cir"));

  PipeRun dash = Sim(with({"--csv", "-", "--spice", "-"}));
  EXPECT_EQ(dash.exit_status, 0) << dash.err;
  EXPECT_EQ(dash.out, report + csv + spice);

  // The redirection makes standard output a regular file, which has a start that a second open of
  // /dev/stdout could overwrite; a pipe would not show it.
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
  // The limit is one block, 512 bytes in POSIX, and the sweep must be longer for the test to bite.
  // Passing it raises SIGXFSZ, which kills by default, hence the check that signal is 0.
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
