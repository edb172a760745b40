/*
 * Plays scripted keyboard lines into the question functions and checks both the answer and the
 * exact screen text, which also fixes the order of prompt, typed line and message. Tests that can
 * be fed through a pipe hand a dialogue to Transcript, which runs it on memory streams and returns
 * the screen. The interrupt test records its text in a small console class of its own.
 */
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ask/ask.h"

namespace morvane {
namespace {

// Runs `dialogue` on the pipe console with `typed` as the keyboard and
// returns what the screen shows.
std::string Transcript(std::string typed, const std::function<void(Console&)>& dialogue) {
  // The stream reads straight from the string's own buffer, so `typed` has to outlive `in`.
  std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  if (in == nullptr || out == nullptr) {
    ADD_FAILURE() << "memory streams unavailable";
    return {};
  }
  {
    // The inner scope destroys the console while both streams are still open.
    std::unique_ptr<Console> console = MakePipeConsole(in, out, true);
    dialogue(*console);
  }
  std::fclose(in);
  // open_memstream is sure to have set buffer and size only after a flush or close, so the text is
  // copied after this.
  std::fclose(out);
  std::string screen(buffer, size);
  std::free(buffer);
  return screen;
}

TEST(AskNumberTest, UnreadableLineShowsEmptyLineRedoAndPromptAgain) {
  float stages = -1.0f;
  const std::string screen = Transcript("abc\n2\nunused\n", [&](Console& console) {
    stages = AskNumber(console, "Number of stages (1-4): ");
  });
  EXPECT_EQ(stages, 2.0f);
  EXPECT_EQ(screen,
            "Number of stages (1-4): abc\n"
            "\n"
            "Redo from start\n"
            "Number of stages (1-4): 2\n");
}

// 1E39 is past the largest float, about 3.4E38, and 2.5 has a fraction that the integer suffix %
// does not allow.
TEST(AskNumberTest, OverflowAndTypeMismatchComeBeforeRedo) {
  float gain = -1.0f;
  const std::string screen = Transcript("1E39\n2.5%\n1 000\n", [&](Console& console) {
    console.Write("Gain (\xE2\x89\xA5");
    gain = AskNumber(console, " 1): ");
  });
  EXPECT_EQ(gain, 1000.0f);
  // Only the question's own prompt comes back, not the text before it.
  EXPECT_EQ(screen,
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
  float fc = -1.0f;
  const std::string screen =
      Transcript("\n", [&](Console& console) { fc = AskNumber(console, "Fc (Hz): "); });
  EXPECT_EQ(fc, 0.0f);
  EXPECT_EQ(screen, "Fc (Hz): \n");
}

TEST(AskTextTest, CommaAsksAgainWithPromptAlone) {
  std::string answer;
  const std::string screen = Transcript("y,n\n\"y,n\"\n", [&](Console& console) {
    console.Write("Try a different C1 for stage 2 ");
    answer = AskText(console, "? ");
  });
  EXPECT_EQ(answer, "y,n");
  EXPECT_EQ(screen,
            "Try a different C1 for stage 2 ? y,n\n"
            "\n"
            "Redo from start\n"
            "? \"y,n\"\n");
}

TEST(AskTextTest, ReadableLineReturnsAtOnce) {
  std::string answer;
  const std::string screen = Transcript("  lowpass  \nunused\n", [&](Console& console) {
    answer = AskText(console, "Filter type L)owpass, H)ighpass: ");
  });
  EXPECT_EQ(answer, "lowpass");
  EXPECT_EQ(screen, "Filter type L)owpass, H)ighpass:   lowpass  \n");
}

// The refused x leads to a second read, which finds no more input. The exception is caught inside
// the dialogue, so Transcript still closes its streams and returns the screen.
TEST(AskTest, EndOfInputPassesThrough) {
  const std::string screen = Transcript(
      "x\n", [](Console& console) { EXPECT_THROW(AskNumber(console, ": "), EndOfInput); });
  EXPECT_EQ(screen, ": x\n\nRedo from start\n: ");
}

// The interrupt key cannot come through a pipe; this console raises it on
// the second answer line.
class BreakOnSecondLine : public Console {
 public:
  void Write(std::string_view utf8) override { screen += utf8; }
  int Column() const override { return 0; }
  void ClearScreen() override {}
  // The first call returns a line whose bare comma makes AskText ask again; the second throws
  // before adding to the screen, so the transcript ends at the repeated prompt.
  std::string ReadLine(std::string_view) override {
    if (++lines_read == 2) throw BreakKey{};
    screen += "a,b\n";
    return "a,b";
  }
  void AwaitAnyKey() override {}

  std::string screen;
  int lines_read = 0;
};

TEST(AskTest, BreakKeyPassesThrough) {
  BreakOnSecondLine console;
  EXPECT_THROW(AskText(console, ": "), BreakKey);
  EXPECT_EQ(console.screen, ": a,b\n\nRedo from start\n: ");
}

}  // namespace
}  // namespace morvane
