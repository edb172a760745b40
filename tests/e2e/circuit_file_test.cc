// The circuit file command through the real program: the file's bytes, the
// name rules and the failures, each run for real in a directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/e2e/session.h"

namespace morvane::testing {
namespace {

std::string Fixture(const std::string& name) {
  return ReadFileBytes(std::string(MORVANE_SOURCE_DIR) + "/tests/e2e/fixtures/" + name);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

const std::string kPrompt = "Name of new circuit file [";

TEST(CircuitFile, TwoStageLowPassWithGainTenIsWrittenByteForByte) {
  TemporaryDirectory dir;
  const PipeRun run = RunMorvane("L\n2\n10\n1000\nN\nC\n\nQ\n", dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(ReadFileBytes(dir / "MORVANE.CKT"), Fixture("lowpass_two_stage_gain_10.ckt"));
  // Nothing is shown after the name: the menu prompt follows at once.
  EXPECT_NE(run.out.find(kPrompt + "MORVANE.CKT]: \n" + kMenu + "Q\n"), std::string::npos);
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"MORVANE.CKT"});
}

TEST(CircuitFile, OneStageUnityGainHighPassIsWrittenByteForByte) {
  TemporaryDirectory dir;
  RunMorvane("H\n1\n1\n1000\nN\nC\nhp1\nQ\n", dir.path());
  EXPECT_EQ(ReadFileBytes(dir / "HP1.CKT"), Fixture("highpass_one_stage_unity.ckt"));
}

TEST(CircuitFile, FourStagesCloseOnNodeFortyFour) {
  TemporaryDirectory dir;
  RunMorvane("L\n4\n2\n1000\nN\nC\n\nQ\n", dir.path());
  const std::string file = ReadFileBytes(dir / "MORVANE.CKT");
  EXPECT_NE(file.find("*    Stages: 4 (order = 8)\r\n"), std::string::npos);
  EXPECT_NE(file.find("   RES 34  42 R="), std::string::npos);
  EXPECT_NE(file.find("FSV1 : 2POR 4 44 \r\nEND\r\n"), std::string::npos);
}

TEST(CircuitFile, NameRules) {
  struct Case {
    const char* answer;
    const char* file;
  };
  const Case cases[] = {
      {"filter", "FILTER.CKT"},
      {"filter.net", "FILTER.NET"},
      {"  Blank Name  ", "BLANK NAME.CKT"},
      {"\"  quoted  \"", "QUOTED.CKT"},
      {"", "MORVANE.CKT"},
      {"   ", "MORVANE.CKT"},
      {"out/hp50", "out/HP50.CKT"},                    // the folder as typed
      {"sub.d/filter", "sub.d/FILTER"},                // a dot in a folder counts too: no .CKT
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9.CKT"},  // only a to z change case
  };
  for (const Case& c : cases) {
    TemporaryDirectory dir;
    mkdir((dir / "sub.d").c_str(), 0755);
    mkdir((dir / "out").c_str(), 0755);
    const PipeRun run =
        RunMorvane(std::string("L\n1\n1\n1000\nN\nC\n") + c.answer + "\nQ\n", dir.path());
    EXPECT_EQ(run.exit_status, 0) << c.answer;
    EXPECT_FALSE(ReadFileBytes(dir / c.file).empty()) << c.answer << " should give " << c.file;
  }
}

// A dot anywhere in the answer, so in .. too, keeps .CKT off, as the name
// rule always had it.
TEST(CircuitFile, FoldersKeepTheirCaseAndOnlyTheFilesOwnNameIsUpperCased) {
  TemporaryDirectory dir;
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "work").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "abs").c_str(), 0755), 0);
  const std::string absolute = dir / "abs/lp";
  // Three files in one run, from inside work/: each default offered is the
  // name just written, folders as typed.
  const PipeRun run = RunMorvane(
      "L\n1\n1\n1000\nN\nC\n../out/hp50\nC\n" + absolute + "\nC\n../name\nC\n\nQ\n", dir / "work");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find(kPrompt + "../out/HP50]: " + absolute + "\n" + kMenu), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(kPrompt + dir.path() + "/abs/LP.CKT]: ../name\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(kPrompt + "../NAME]: \n"), std::string::npos) << run.out;
  EXPECT_EQ(ListDirectory(dir / "out"), std::vector<std::string>{"HP50"});
  EXPECT_EQ(ListDirectory(dir / "abs"), std::vector<std::string>{"LP.CKT"});
  EXPECT_TRUE(ListDirectory(dir / "work").empty());
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"NAME", "abs", "out", "work"}));
  EXPECT_EQ(ReadFileBytes(dir / "out/HP50").rfind("* Butterworth active low-pass", 0), 0u);
}

TEST(CircuitFile, AnUnreadableNameIsRedoFromStartWithTheColonAlone) {
  TemporaryDirectory dir;
  const PipeRun run = RunMorvane("L\n1\n1\n1000\nN\nC\na,b\nab\nQ\n", dir.path());
  EXPECT_NE(run.out.find(kPrompt + "MORVANE.CKT]: a,b\n\nRedo from start\n: ab\n" + kMenu),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"AB.CKT"});
}

TEST(CircuitFile, DefaultIsTheLastFileCreatedAcrossNewDesignsButNotAFailedName) {
  TemporaryDirectory dir;
  mkdir((dir / "D.CKT").c_str(), 0755);
  const PipeRun run =
      RunMorvane("L\n1\n1\n1000\nN\nC\nmissing/x\nd\na\nN\nH\n1\n1\n1000\nN\nC\n\nQ\n", dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(
      run.out.find(kPrompt + "MORVANE.CKT]: missing/x\nPath not found\n" + kPrompt +
                   "MORVANE.CKT]: d\nFile access error\n" + kPrompt + "MORVANE.CKT]: a\n" + kMenu),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(kPrompt + "A.CKT]: \n"), std::string::npos);
  // The second design, a high-pass one, replaced A.CKT.
  EXPECT_EQ(ReadFileBytes(dir / "A.CKT").rfind("* Butterworth active high-pass", 0), 0u);
}

TEST(CircuitFile, AFullDeviceEndsTheProgramWithDiskFull) {
  TemporaryDirectory dir;
  // A private copy of the always-full device, and a link to it.
  ASSERT_EQ(mknod((dir / "FULL.DEV").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  ASSERT_EQ(symlink("FULL.DEV", (dir / "LINK.CKT").c_str()), 0);
  for (const char* answer : {"full.dev", "link"}) {
    const PipeRun run =
        RunMorvane(std::string("L\n1\n1\n1000\nN\nC\n") + answer + "\nQ\n", dir.path());
    EXPECT_EQ(run.exit_status, 1) << answer;
    EXPECT_NE(run.out.find(std::string("]: ") + answer +
                           "\nDisk full in circuit file writer\nHit any key to return to system\n"),
              std::string::npos)
        << run.out;
    struct stat st {};
    ASSERT_EQ(stat((dir / "FULL.DEV").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device must stay a device";
  }
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"FULL.DEV", "LINK.CKT"}));
}

TEST(CircuitFile, ALinkToStandardOutputPutsTheFileIntoTheTranscriptOnAPipe) {
  TemporaryDirectory dir;
  ASSERT_EQ(symlink("/dev/stdout", (dir / "LINK.CKT").c_str()), 0);
  const PipeRun run = RunMorvane("H\n1\n1\n1000\nN\nC\nlink\nC\n\nQ\n", dir.path());
  EXPECT_EQ(run.exit_status, 0);
  const std::string file = Fixture("highpass_one_stage_unity.ckt");
  EXPECT_NE(run.out.find("MORVANE.CKT]: link\n" + file + kMenu + "C\n" + kPrompt + "LINK.CKT]: \n" +
                         file + kMenu + "Q\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"LINK.CKT"});
}

TEST(CircuitFile, ALinkToStandardOutputRedirectedToAFileAddsToTheTranscript) {
  TemporaryDirectory dir;
  ASSERT_EQ(symlink("/dev/stdout", (dir / "LINK.CKT").c_str()), 0);
  // The way a user's shell runs it: standard output is the transcript file.
  const std::string command = "cd '" + dir.path() +
                              "' && printf 'H\\n1\\n1\\n1000\\nN\\nC\\nlink\\nQ\\n' | '" +
                              MORVANE_BINARY + "' > session.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string transcript = ReadFileBytes(dir / "session.txt");
  EXPECT_EQ(transcript.rfind(kBanner, 0), 0u) << transcript;
  EXPECT_NE(transcript.find("MORVANE.CKT]: link\n" + Fixture("highpass_one_stage_unity.ckt") +
                            kMenu + "Q\n"),
            std::string::npos)
      << transcript;
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"LINK.CKT", "session.txt"}));
  struct stat st {};
  ASSERT_EQ(lstat((dir / "LINK.CKT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A size limit set as a user's shell sets it, SIGXFSZ at its default: the
// write fails as on a full disk and the program says so; the earlier file
// stays and no temporary file is left.
TEST(CircuitFile, AWriteThatFailsHalfwayLeavesTheEarlierFileIntact) {
  const std::string answers = "H\n1\n1\n1000\nN\nC\nold\nQ\n";
  struct Case {
    const char* how;
    std::string program;
    std::vector<std::string> arguments;
    long file_size_limit;
  };
  const Case cases[] = {
      // 1000 bytes; the file needs about 1.2 kB.
      {"limit set before the start", MORVANE_BINARY, {}, 1000},
      // ulimit -f counts blocks of 512 bytes.
      {"ulimit -f in the shell",
       "/bin/sh",
       {"-c", std::string("ulimit -f 1 && exec ") + MORVANE_BINARY},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TemporaryDirectory dir;
    const std::string earlier = "an earlier netlist\r\n";
    WriteFile(dir / "OLD.CKT", earlier);
    PipeRunOptions options;
    options.working_directory = dir.path();
    options.file_size_limit = c.file_size_limit;
    const PipeRun run = RunWithInput(c.program, answers, options, c.arguments);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("Disk full in circuit file writer\n"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(dir / "OLD.CKT"), earlier);
    EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"OLD.CKT"});
  }
}

}  // namespace
}  // namespace morvane::testing
