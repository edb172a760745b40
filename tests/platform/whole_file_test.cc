// Several files replaced as one step: all of them or none.
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened also reads as "", so an empty result alone does not prove that the
// file exists.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names go into a set because directory order is unspecified; a leftover temporary file would show
// up as an extra name.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Fails on the text that starts with "fail", as a full disk would.
int FailingOnSomeTexts(int fd, std::string_view contents) {
  // With position 0, rfind can match only at the start, so "new fail" would still be written.
  if (contents.rfind("fail", 0) == 0) return ENOSPC;
  return WriteAll(fd, contents);
}

TEST(ReplaceTogether, OneFailingFileLeavesEveryFileAsItWas) {
  char pattern[] = "/tmp/morvane-together-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string a = dir + "/a.csv", b = dir + "/b.svg", c = dir + "/c.cir";
  // The unnamed stream closes at the end of the statement, so the text is on disk before stat
  // runs.
  std::ofstream(a) << "earlier a";
  std::ofstream(c) << "earlier c";
  struct stat a_status {}, c_status{};
  ASSERT_EQ(stat(a.c_str(), &a_status), 0);
  ASSERT_EQ(stat(c.c_str(), &c_status), 0);

  // Each position fails in turn: with failing = 1 the texts are "new a", "fail new b" and "new c".
  for (std::size_t failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    std::string texts[3] = {"new a", "new b", "new c"};
    texts[failing] = "fail " + texts[failing];
    // 99 is no index of the three files, so a match below shows that the call set it.
    std::size_t failed = 99;
    const WriteOutcome outcome = ReplaceTogether(
        {{a, &a_status, texts[0]}, {b, nullptr, texts[1]}, {c, &c_status, texts[2]}}, failed,
        FailingOnSomeTexts);
    EXPECT_EQ(outcome.step, WriteOutcome::kWrite);
    EXPECT_EQ(outcome.error_number, ENOSPC);
    EXPECT_EQ(failed, failing);
    EXPECT_EQ(ReadWhole(a), "earlier a");
    EXPECT_EQ(ReadWhole(c), "earlier c");
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"a.csv", "c.cir"}));
  }

  std::size_t failed = 99;
  EXPECT_TRUE(ReplaceTogether({{a, &a_status, "new a"}, {b, nullptr, "new b"}, {c, &c_status, ""}},
                              failed)
                  .done());
  EXPECT_EQ(ReadWhole(a), "new a");
  EXPECT_EQ(ReadWhole(b), "new b");
  // Only together with the listing below does this show that c was emptied and not removed.
  EXPECT_EQ(ReadWhole(c), "");
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"a.csv", "b.svg", "c.cir"}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvane
