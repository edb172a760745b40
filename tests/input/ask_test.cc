/*
 * Checks how AskNumber and AskText repeat a question after an answer they can't use, with a
 * console that takes its answers from a queue. Prompts, echoed answers and error lines all collect
 * in one string, so a test can compare the whole dialogue in order.
 */
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "driver/input/ask.h"

namespace morvane {
namespace {

// A console like the pipe mode: each answer line is echoed after its prompt
// with a line end. Runs out with EndOfInput; the line kBreak stands for the
// interrupt key.
class ScriptedConsole : public Console {
 public:
  static constexpr std::string_view kBreak = "<Ctrl+C>";

  explicit ScriptedConsole(std::deque<std::string> lines) : lines_(std::move(lines)) {}

  void Write(std::string_view utf8) override { screen_ += utf8; }
  int Column() const override { return 0; }
  void ClearScreen() override { screen_ += "<clear>"; }
  std::string ReadLine() override {
    // Thrown before anything is echoed, so the transcript ends right after the last prompt.
    if (lines_.empty()) throw EndOfInput{};
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    // The break line has already left the queue but is not echoed, so its text never shows up in
    // the transcript.
    if (line == kBreak) throw BreakKey{};
    screen_ += line + "\n";
    return line;
  }
  void Bell() override {}
  void AwaitAnyKey() override {}

  const std::string& screen() const { return screen_; }
  std::size_t lines_left() const { return lines_.size(); }

 private:
  std::deque<std::string> lines_;
  std::string screen_;
};

TEST(AskNumberTest, UnreadableLineShowsEmptyLineRedoAndPromptAgain) {
  // "abc" is refused and "2" is accepted, so one line must be left: a question stops reading at
  // its first usable answer.
  ScriptedConsole console({"abc", "2", "unused"});
  EXPECT_EQ(AskNumber(console, "Number of stages (1-4): "), 2.0f);
  EXPECT_EQ(console.screen(),
            "Number of stages (1-4): abc\n"
            "\n"
            "Redo from start\n"
            "Number of stages (1-4): 2\n");
  EXPECT_EQ(console.lines_left(), 1u);
}

TEST(AskNumberTest, OverflowAndTypeMismatchComeBeforeRedo) {
  // 1E39 is past the largest float, about 3.4E38. The blank inside "1 000" is skipped, which gives
  // 1000.
  ScriptedConsole console({"1E39", "2.5%", "1 000"});
  console.Write("Gain (\xE2\x89\xA5");
  EXPECT_EQ(AskNumber(console, " 1): "), 1000.0f);
  // Only the question's own prompt comes back, not the text before it.
  EXPECT_EQ(console.screen(),
            "Gain (\xE2\x89\xA5 1): 1E39\n"
            "\n"
            "Overflow\n"
            "Redo from start\n"
            " 1): 2.5%\n"
            "\n"
            "Type mismatch\n"
            "Redo from start\n"
            " 1): 1 000\n");
}

TEST(AskNumberTest, EmptyLineIsZero) {
  ScriptedConsole console({""});
  EXPECT_EQ(AskNumber(console, "Fc (Hz): "), 0.0f);
  EXPECT_EQ(console.screen(), "Fc (Hz): \n");
}

TEST(AskTextTest, CommaAsksAgainWithPromptAlone) {
  // The quotes let the comma through and are dropped from the result, though the echo still shows
  // them.
  ScriptedConsole console({"y,n", "\"y,n\""});
  console.Write("Try a different C1 for stage 2 ");
  EXPECT_EQ(AskText(console, "? "), "y,n");
  EXPECT_EQ(console.screen(),
            "Try a different C1 for stage 2 ? y,n\n"
            "\n"
            "Redo from start\n"
            "? \"y,n\"\n");
}

TEST(AskTextTest, ReadableLineReturnsAtOnce) {
  ScriptedConsole console({"  lowpass  ", "unused"});
  // Blanks around the answer are trimmed from the result only.
  EXPECT_EQ(AskText(console, "Filter type L)owpass, H)ighpass: "), "lowpass");
  EXPECT_EQ(console.screen(), "Filter type L)owpass, H)ighpass:   lowpass  \n");
}

TEST(AskTest, EndOfInputAndBreakPassThrough) {
  {
    // "x" is refused first, so the prompt appears a second time before the empty queue throws.
    ScriptedConsole console({"x"});
    EXPECT_THROW(AskNumber(console, ": "), EndOfInput);
    EXPECT_EQ(console.screen(), ": x\n\nRedo from start\n: ");
  }
  {
    ScriptedConsole console({"a,b", std::string(ScriptedConsole::kBreak)});
    EXPECT_THROW(AskText(console, ": "), BreakKey);
    EXPECT_EQ(console.screen(), ": a,b\n\nRedo from start\n: ");
  }
}

}  // namespace
}  // namespace morvane
