#include <string>

#include <gtest/gtest.h>

#include "ask/choice_letter.h"

namespace morvane {
namespace {

TEST(ChoiceLetterTest, FirstCharacterInUpperCase) {
  EXPECT_EQ(ChoiceLetter("lowpass"), "L");
  EXPECT_EQ(ChoiceLetter("Highpass"), "H");
  EXPECT_EQ(ChoiceLetter("z"), "Z");
  EXPECT_EQ(ChoiceLetter(" quit"), "Q");
  EXPECT_EQ(ChoiceLetter("    n"), "N");
  EXPECT_EQ(ChoiceLetter("10"), "1");
  EXPECT_EQ(ChoiceLetter("?x"), "?");
  EXPECT_EQ(ChoiceLetter("[a"), "[");  // neighbours of a..z are not letters
  EXPECT_EQ(ChoiceLetter("`a"), "`");
  EXPECT_EQ(ChoiceLetter("{a"), "{");
}

TEST(ChoiceLetterTest, NothingLeftGivesEmpty) {
  EXPECT_EQ(ChoiceLetter(""), "");
  EXPECT_EQ(ChoiceLetter(" "), "");
  EXPECT_EQ(ChoiceLetter("     "), "");
}

TEST(ChoiceLetterTest, OnlySpacesAreRemoved) {
  // A tab can only arrive inside quotes, where the user typed it on purpose.
  EXPECT_EQ(ChoiceLetter("\tl"), "\t");
}

TEST(ChoiceLetterTest, KeepsWholeMultibyteCharacterUnchanged) {
  EXPECT_EQ(ChoiceLetter("\xC3\xA9t\xC3\xA9"), "\xC3\xA9");     // é
  EXPECT_EQ(ChoiceLetter("  \xE2\x89\xA5 1"), "\xE2\x89\xA5");  // ≥
  EXPECT_EQ(ChoiceLetter("\xF0\x9F\x99\x82!"), "\xF0\x9F\x99\x82");
}

TEST(ChoiceLetterTest, BrokenUtf8KeepsOneByte) {
  EXPECT_EQ(ChoiceLetter("\xC3"), "\xC3");  // sequence cut short
  EXPECT_EQ(ChoiceLetter("\xE2\x89x"), "\xE2");
  EXPECT_EQ(ChoiceLetter("\xA9t"), "\xA9");  // stray continuation byte
  EXPECT_EQ(ChoiceLetter("\xFFq"), "\xFF");
}

}  // namespace
}  // namespace morvane
