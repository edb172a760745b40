#include "output/circuit_file_name.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(CircuitFileName, OnlyTheFilesOwnNameIsUpperCasedAndGetsTheExtension) {
  const struct {
    const char* answer;
    const char* name;
  } cases[] = {
      // Plain names, as they always were.
      {"filter", "FILTER.CKT"},
      {"filter.net", "FILTER.NET"},
      {"  Blank Name  ", "BLANK NAME.CKT"},
      {"", "MORVANE.CKT"},
      {"    ", "MORVANE.CKT"},
      {"a.", "A."},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9.CKT"},  // only a to z change case
      // A backslash is part of a name here, not a folder separator.
      {"..\\name", "..\\NAME"},
      // Folders stay as typed; the extension depends on the own name alone.
      {"out/hp50", "out/HP50.CKT"},
      {"Out/Sub/hp50.net", "Out/Sub/HP50.NET"},
      {"/tmp/work/filter", "/tmp/work/FILTER.CKT"},
      {"../name", "../NAME"},  // a dot anywhere, a folder's too, keeps .CKT off
      {"./lp", "./LP"},
      {"sub.d/filter", "sub.d/FILTER"},
      {"  out/x.y  ", "out/X.Y"},
      {"out//hp", "out//HP.CKT"},
      {"/lp", "/LP.CKT"},
      // A folder is no file name: no hidden ".CKT" is made inside it.
      {"out/", "out/"},
      {"/", "/"},
      {"  Out/sub/  ", "Out/sub/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CircuitFileName(c.answer, "MORVANE.CKT"), c.name) << '"' << c.answer << '"';
  }
}

TEST(CircuitFileName, AnEmptyAnswerGivesTheDefaultExactlyAsItStands) {
  EXPECT_EQ(CircuitFileName("", "out/HP50.CKT"), "out/HP50.CKT");
  EXPECT_EQ(CircuitFileName("  ", "../x/NAME"), "../x/NAME");
}

}  // namespace
}  // namespace morvane
