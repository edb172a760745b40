// The two manual pages render with man(1) without a warning, have the
// sections a reader looks for, and name every option the program's --help
// names, so that a new option cannot be left out of its page.

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/pipe_run.h"

namespace morvane::testing {
namespace {

struct ManualPage {
  std::string page;    // below man/
  std::string binary;  // "" when not built
  std::vector<std::string> sections;
};

std::vector<ManualPage> ManualPages() {
  const std::vector<std::string> common = {"NAME",        "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                           "EXIT STATUS", "EXAMPLES", "SEE ALSO"};
  std::vector<std::string> morvane = common;
  morvane.insert(morvane.end(), {"CIRCUIT FILE", "PIPE MODE", "FILES"});
#ifdef MORVANE_SIM_BINARY
  const std::string sim_binary = MORVANE_SIM_BINARY;
#else
  const std::string sim_binary;
#endif
  return {{"morvane.1", MORVANE_BINARY, morvane}, {"morvane-sim.1", sim_binary, common}};
}

std::string PagePath(const ManualPage& page) {
  return std::string(MORVANE_SOURCE_DIR) + "/man/" + page.page;
}

// man as a reader's terminal would run it, without the preprocessors that
// MANROFFSEQ could add, warnings on.
PipeRun RenderPage(const std::string& path) {
  return RunWithInput(
      "/usr/bin/env", "", {},
      {"MANROFFSEQ=", "MANWIDTH=80", "man", "--warnings", "-E", "UTF-8", "-l", path});
}

bool HaveMan() { return access("/usr/bin/man", X_OK) == 0 || access("/bin/man", X_OK) == 0; }

// Every "--word" or "--two-words" in the text: two dashes, a lower-case
// letter, then letters and dashes, ending in a letter.
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> options;
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 1)) {
    size_t end = at + 2;
    while (end < text.size() && (lower(text[end]) || text[end] == '-')) ++end;
    while (end > at + 2 && text[end - 1] == '-') --end;
    if (end > at + 2 && lower(text[at + 2])) options.insert(text.substr(at, end - at));
  }
  return options;
}

// "--spread-trials" as a page's source writes it.
std::string AsManSource(const std::string& option) {
  std::string source;
  for (char c : option) source += c == '-' ? std::string("\\-") : std::string(1, c);
  return source;
}

TEST(ManualPage, RendersWithoutWarningsAndHasItsSections) {
  if (!HaveMan()) GTEST_SKIP() << "man is not installed (Debian packages man-db and groff-base)";
  for (const ManualPage& page : ManualPages()) {
    SCOPED_TRACE(page.page);
    const PipeRun run = RenderPage(PagePath(page));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    for (const std::string& section : page.sections)
      EXPECT_NE(run.out.find("\n" + section + "\n"), std::string::npos) << section;
  }
}

TEST(ManualPage, NamesEveryOptionOfTheProgramsHelp) {
  for (const ManualPage& page : ManualPages()) {
    SCOPED_TRACE(page.page);
    if (page.binary.empty()) continue;
    const PipeRun help = RunWithInput(page.binary, "", {}, {"--help"});
    ASSERT_EQ(help.exit_status, 0);
    const std::set<std::string> options = OptionsIn(help.out);
    EXPECT_TRUE(options.count("--help") && options.count("--version")) << help.out;
    const std::string source = ReadFileBytes(PagePath(page));
    for (const std::string& option : options)
      EXPECT_NE(source.find(AsManSource(option)), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace morvane::testing
