/*
 * Runs the console from MakePipeConsole on in-memory streams and checks the answers it returns,
 * the column it reports and the exact bytes it writes. A test calls Open first, because the
 * console and its streams don't exist before that, and reads the captured bytes through Output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"

namespace morvane {
namespace {

// A pipe console over an in-memory input and a captured output.
class PipeConsoleTest : public testing::Test {
 protected:
  void Open(const std::string& input, bool form_feed = true) {
    // fmemopen reads straight from this buffer, so the text has to live in the fixture as long as
    // the stream does.
    input_ = input;
    in_ =
        input_.empty() ? std::fopen("/dev/null", "r") : fmemopen(input_.data(), input_.size(), "r");
    ASSERT_NE(in_, nullptr);
    out_ = open_memstream(&out_buffer_, &out_size_);
    console_ = MakePipeConsole(in_, out_, form_feed);
  }
  void TearDown() override {
    // The console goes before the streams it was given. The buffer is freed last, since closing
    // the memory stream still updates it.
    console_.reset();
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    std::free(out_buffer_);
  }
  std::string Output() {
    // open_memstream brings the buffer pointer and size up to date only on a flush or close.
    std::fflush(out_);
    return std::string(out_buffer_, out_size_);
  }

  std::string input_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  char* out_buffer_ = nullptr;
  std::size_t out_size_ = 0;
  std::unique_ptr<Console> console_;
};

TEST_F(PipeConsoleTest, EchoesEachAnswerAfterItsPrompt) {
  // The four answers cover a plain line, a kept trailing blank with CR LF, an empty line, and a
  // last line without a line end.
  Open("abc\nx y \r\n\nlast");
  std::vector<std::string> answers;
  for (int i = 0; i < 4; ++i) {
    console_->Write("Q: ");
    answers.push_back(console_->ReadLine(""));
    EXPECT_EQ(console_->Column(), 0);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"abc", "x y ", "", "last"}));
  EXPECT_EQ(Output(), "Q: abc\nQ: x y \nQ: \nQ: last\n");
}

TEST_F(PipeConsoleTest, EndOfInputThrowsAndAddsNothing) {
  Open("only\n");
  console_->Write("? ");
  EXPECT_EQ(console_->ReadLine(""), "only");
  console_->Write("? ");
  EXPECT_THROW(console_->ReadLine(""), EndOfInput);
  // The end of input is lasting: asking again throws again.
  EXPECT_THROW(console_->ReadLine(""), EndOfInput);
  EXPECT_EQ(Output(), "? only\n? ");
}

TEST_F(PipeConsoleTest, EmptyInputThrowsAtTheFirstQuestion) {
  Open("");
  EXPECT_THROW(console_->ReadLine(""), EndOfInput);
  EXPECT_EQ(Output(), "");
}

TEST_F(PipeConsoleTest, LongLineIsCutWithOneBellPerRefusedCharacter) {
  // 254 letters, then "≥" as the 255th character, then two more.
  std::string kept = std::string(254, 'a') + "\xe2\x89\xa5";
  // The kept part is 255 characters but 257 bytes, so the limit counts characters. "b" and "c"
  // ring once each, the CR not at all.
  Open(kept + "bc\r\nnext\n");
  EXPECT_EQ(console_->ReadLine(""), kept);
  EXPECT_EQ(console_->ReadLine(""), "next");
  EXPECT_EQ(Output(), kept + "\a\a\n" + "next\n");
}

// Carriage returns count as characters except the one before the line end;
// a multi-byte character at the limit is kept whole; a long line rings once
// per character past the limit however long it is.
TEST_F(PipeConsoleTest, CarriageReturnsAndLongLinesAtTheLimit) {
  // Of the three carriage returns only the last belongs to the line end.
  const std::string cr_inside = "a\rb\r\r";
  const std::string long_line = std::string(254, 'x') + "\xc3\xa9" + std::string(100000, 'y');
  // The CR after "last" is dropped too, although the input ends there without a newline.
  Open(cr_inside + "\n" + long_line + "\r\n" + "last\r");
  EXPECT_EQ(console_->ReadLine(""), "a\rb\r");
  EXPECT_EQ(console_->ReadLine(""), std::string(254, 'x') + "\xc3\xa9");
  EXPECT_EQ(console_->ReadLine(""), "last");
  EXPECT_THROW(console_->ReadLine(""), EndOfInput);
  EXPECT_EQ(Output(), "a\rb\r\n" + std::string(254, 'x') + "\xc3\xa9" + std::string(100000, '\a') +
                          "\n" + "last\n");
}

TEST_F(PipeConsoleTest, ColumnCountsCharactersAndWrapsAt80) {
  Open("");
  // Six ASCII characters and the three-byte sign make column 7. Then 5 more give 12, 67 more give
  // 79, and the next one wraps to 0 without a newline being written.
  console_->Write("Gain (\xe2\x89\xa5");
  EXPECT_EQ(console_->Column(), 7);
  console_->Write(" 1): ");
  EXPECT_EQ(console_->Column(), 12);
  console_->Write(std::string(67, '-'));
  EXPECT_EQ(console_->Column(), 79);
  console_->Write("x");
  EXPECT_EQ(console_->Column(), 0);
  console_->Write("yz");
  EXPECT_EQ(console_->Column(), 2);
  console_->Write("ab\ncd");
  EXPECT_EQ(console_->Column(), 2);
  EXPECT_EQ(Output(), "Gain (\xe2\x89\xa5 1): " + std::string(67, '-') + "xyzab\ncd");
}

TEST_F(PipeConsoleTest, ClearAndAwaitWriteOnlyTheirCharacters) {
  Open("kept\n");
  console_->Write("ab");
  console_->ClearScreen();
  EXPECT_EQ(console_->Column(), 0);
  console_->AwaitAnyKey();
  EXPECT_EQ(Output(), "ab\f");
  EXPECT_EQ(console_->ReadLine(""), "kept");  // AwaitAnyKey read nothing
}

TEST_F(PipeConsoleTest, ClearOnTerminalOutputIsTheEscapeSequence) {
  Open("", /*form_feed=*/false);
  console_->ClearScreen();
  EXPECT_EQ(Output(), "\x1b[H\x1b[2J");
}

}  // namespace
}  // namespace morvane
