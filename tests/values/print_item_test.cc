/*
 * Pins how printed items and their separators are laid out on a console of 80 columns and in a
 * text file without a width limit. Items go through the print functions to a channel, whose column
 * decides how many blanks or which line break comes next. Each test therefore starts with a fresh
 * channel and depends on the order of its calls. FakeConsole keeps the raw text and never wraps by
 * itself, so a line break in it comes from the printing code.
 */
#include "values/print_item.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace morvane {
namespace {

// An 80-column console that records what reaches it; a line end shows as "\n".
// Like the real console it counts UTF-8 characters, not bytes.
class FakeConsole : public PrintChannel {
 public:
  void Write(std::string_view text) override {
    text_.append(text);
    for (const char c : text) {
      // UTF-8 continuation bytes have the top bits 10; skipping them counts each character once,
      // at its lead byte.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column_;
    }
  }
  int Column() const override { return column_; }
  bool HasWidthLimit() const override { return true; }
  void EndLine() override {
    text_ += "\n";
    column_ = 0;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int column_ = 0;
};

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Xs(int n) { return std::string(static_cast<size_t>(n), 'x'); }

TEST(PrintItemTest, NumberItemsCarryOneTrailingBlank) {
  FakeConsole console;
  PrintNumber(console, 1000.0f, Separator::kAdjacent);
  PrintText(console, "nF", Separator::kEndOfLine);
  PrintNumber(console, -4.0f, Separator::kAdjacent);
  PrintNumber(console, 1.0f, Separator::kAdjacent);
  PrintNumber(console, -2.0f, Separator::kEndOfLine);
  PrintInteger(console, std::int16_t{0}, Separator::kEndOfLine);
  // The blank after a number adds to the sign place of the next one: -4 and 1 stand two blanks
  // apart, 1 and -2 only one.
  EXPECT_EQ(console.Text(), " 1000 nF\n-4  1 -2 \n 0 \n");
}

TEST(PrintItemTest, NextZoneOnTheConsole) {
  FakeConsole console;
  PrintNumber(console, 1000.0f, Separator::kNextZone);
  // The number takes 5 columns and its trailing blank a sixth, so 8 blanks lead to 14.
  EXPECT_EQ(console.Column(), 14);
  // An item that ends exactly at a zone start still moves a whole zone on.
  PrintText(console, Xs(14), Separator::kNextZone);
  EXPECT_EQ(console.Column(), 42);
  EXPECT_EQ(console.Text(), " 1000 " + Blanks(8) + Xs(14) + Blanks(14));
}

// A zone is used only if its 14 columns fit on the line. Column 56 is the last such start, as a
// zone from 70 would end at 84.
TEST(PrintItemTest, ConsoleZonesEndAtColumn56) {
  FakeConsole console;
  PrintText(console, Xs(55), Separator::kNextZone);  // 55 + 1 + 14 = 70: fits
  EXPECT_EQ(console.Column(), 56);
  PrintText(console, "", Separator::kNextZone);  // 56 + 14 + 14 > 80: new line
  EXPECT_EQ(console.Column(), 0);
  EXPECT_EQ(console.Text(), Xs(55) + " \n");
}

TEST(PrintItemTest, ConsoleStartsANewLineForAnItemThatDoesNotFit) {
  FakeConsole console;
  PrintText(console, Xs(75), Separator::kAdjacent);
  PrintText(console, "12345", Separator::kAdjacent);  // exactly the 5 left
  PrintText(console, "y", Separator::kAdjacent);      // none left
  EXPECT_EQ(console.Text(), Xs(75) + "12345\ny");

  FakeConsole second;
  PrintText(second, Xs(75), Separator::kAdjacent);
  PrintText(second, "123456", Separator::kAdjacent);
  // 75 + 6 is 81, so the whole item moves to the next line; it is not split.
  EXPECT_EQ(second.Text(), Xs(75) + "\n123456");
}

TEST(PrintItemTest, TheGreaterOrEqualSignIsOneCharacter) {
  FakeConsole console;
  PrintText(console, Xs(76), Separator::kAdjacent);
  // The literal is split because a hex escape takes in every hex digit that follows, and 123 would
  // become part of it. Counted in bytes the item would end at 82 and break the line.
  PrintText(console,
            "\xE2\x89\xA5"
            "123",
            Separator::kAdjacent);  // 4 characters, 6 bytes
  EXPECT_EQ(console.Text(), Xs(76) +
                                "\xE2\x89\xA5"
                                "123");
}

TEST(PrintItemTest, LongItemAtColumnZeroIsWrittenWithoutANewLine) {
  FakeConsole console;
  PrintText(console, Xs(300), Separator::kAdjacent);
  EXPECT_EQ(console.Text(), Xs(300));
  // The column is now 300, so this item gets a line break first; at column 0 a break would only
  // leave an empty line.
  PrintText(console, Xs(300), Separator::kAdjacent);
  EXPECT_EQ(console.Text(), Xs(300) + "\n" + Xs(300));
}

TEST(PrintItemTest, FileHasNoWidthLimit) {
  TextFileChannel file;
  PrintText(file, Xs(70), Separator::kNextZone);  // ends at 70: 14 blanks
  EXPECT_EQ(file.Column(), 84);
  PrintText(file, Xs(200), Separator::kAdjacent);
  PrintNumber(file, 1.5f, Separator::kEndOfLine);
  EXPECT_EQ(file.Text(), Xs(70) + Blanks(14) + Xs(200) + " 1.5 \r\n");
  EXPECT_EQ(file.Column(), 0);
}

TEST(PrintItemTest, FileColumnCountsPrintableCharactersSinceCarriageReturn) {
  TextFileChannel file;
  // The tab and the control byte do not count, which leaves a, b and c.
  file.Write("ab\tc\x01");
  EXPECT_EQ(file.Column(), 3);
  // The carriage return sets the column to 0; the line feed neither counts nor resets it.
  file.Write("\rdef\n");
  EXPECT_EQ(file.Column(), 3);
  PrintText(file, "g", Separator::kNextZone);  // 4: ten blanks to the next zone
  EXPECT_EQ(file.Column(), 14);
  EXPECT_EQ(file.Text(), "ab\tc\x01\rdef\ng" + Blanks(10));
}

}  // namespace
}  // namespace morvane
