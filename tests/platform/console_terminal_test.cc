// The console on a real pseudo-terminal, driven through the probe program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/pty_session.h"
#include "tests/support/screen_model.h"

namespace morvane {
namespace {

std::unique_ptr<PtySession> StartProbe(const std::vector<std::string>& args = {}, int columns = 80,
                                       std::optional<std::string> term = "xterm") {
  std::unique_ptr<PtySession> session = PtySession::Start(CONSOLE_PROBE, args, 24, columns, term);
  EXPECT_NE(session, nullptr);
  return session;
}

// Ends the probe with "quit" and checks it left the terminal as it found it.
void QuitAndCheckTerminal(PtySession& probe) {
  ASSERT_TRUE(
      probe.WaitFor("Answer: ", PtySession::kDefaultTimeout, probe.Output().rfind("Answer: ")));
  probe.Send("quit\r");
  std::optional<PtyExit> end = probe.WaitForExit();
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->exited);
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(probe.TerminalSettings(), probe.InitialSettings());
}

TEST(TerminalConsole, EchoesAnswerInRawModeAndRestoresTerminal) {
  auto probe = StartProbe();
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  EXPECT_NE(probe->TerminalSettings(), probe->InitialSettings());
  probe->Send("hello\r");
  ASSERT_TRUE(probe->WaitFor("Got [hello]\r\nAnswer: "));
  QuitAndCheckTerminal(*probe);
  EXPECT_EQ(probe->Output(), "Answer: hello\r\nGot [hello]\r\nAnswer: quit\r\nGot [quit]\r\n");
}

TEST(TerminalConsole, EditingKeysAndSwallowedSequences) {
  auto probe = StartProbe();
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  // Backspace, Up (nothing earlier), F5 (swallowed), Ctrl+G (swallowed), Home, Delete.
  probe->Send(
      "abx\x7f\x1b[A\x1b[15~\x07"
      "c\x1b[H\x1b[3~\r");
  ASSERT_TRUE(probe->WaitFor("Got [bc]\r\nAnswer: "));
  EXPECT_EQ(probe->Output(),
            "Answer: abx\x1b[11G\x1b[Jc\x1b[9Gbc\x1b[J\x1b[9G\x1b[11G\r\nGot [bc]\r\nAnswer: ");
  QuitAndCheckTerminal(*probe);
}

// What a key does, seen on the screen as the terminal shows it.
struct KeyCase {
  const char* name;
  std::string keys;  // Enter follows them
  std::string answer;
  std::vector<std::string> screen;  // the rows down to the answer's
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeysOnATerminal : public testing::TestWithParam<KeyCase> {};

TEST_P(KeysOnATerminal, GiveTheAnswerAndTheScreen) {
  const KeyCase& c = GetParam();
  auto probe = StartProbe();
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  probe->Send(c.keys + "\r");
  ASSERT_TRUE(probe->WaitFor("Got [" + c.answer + "]\r\nAnswer: ")) << probe->Output();
  ScreenModel screen(80);
  screen.Feed(probe->Output());
  std::vector<std::string> rows = c.screen;
  rows.push_back("Got [" + c.answer + "]");
  rows.push_back("Answer:");
  EXPECT_EQ(screen.Rows(), rows);
  QuitAndCheckTerminal(*probe);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysOnATerminal,
    testing::Values(
        KeyCase{"CtrlAStartCtrlEEnd",
                "bc\x01"
                "a\x05"
                "d",
                "abcd",
                {"Answer: abcd"}},
        KeyCase{"CtrlBLeftCtrlFRight",
                "ac\x02"
                "b\x06!",
                "abc!",
                {"Answer: abc!"}},
        KeyCase{"AltBAltFByWords",
                "one two\x1b"
                "b\x1b"
                "bx\x1b"
                "f\x1b"
                "fy",
                "xone twoy",
                {"Answer: xone twoy"}},
        KeyCase{
            "CtrlAndAltArrowsByWords", "ab cd\x1b[1;5Dx\x1b[1;3C!", "ab xcd!", {"Answer: ab xcd!"}},
        KeyCase{"CtrlUKillsToStart", "abcd\x1b[D\x1b[D\x15", "cd", {"Answer: cd"}},
        KeyCase{"CtrlKKillsToEnd", "abcd\x1b[D\x1b[D\x0b", "ab", {"Answer: ab"}},
        KeyCase{"CtrlWKillsTheWordBefore", "1 22 333\x17\x17x", "1 x", {"Answer: 1 x"}},
        KeyCase{"CtrlDDeletesUnderTheCursor", "abc\x01\x04", "bc", {"Answer: bc"}},
        KeyCase{"CtrlLRedrawsPromptAndLine", "ab\x1b[D\x0cx", "axb", {"Answer: ab", "Answer: axb"}},
        KeyCase{"CtrlBackslashSwallowed",
                "a\x1c"
                "b",
                "ab",
                {"Answer: ab"}},
        KeyCase{"EscapeThenEnterIsEnter", "ab\x1b", "ab", {"Answer: ab"}},
        KeyCase{"UpAndDownWithNothingEarlier", "a\x1b[A\x1b[B\x1bOA", "a", {"Answer: a"}},
        KeyCase{"TabAndOtherControlsSwallowed",
                "a\t\x07\x1f"
                "b",
                "ab",
                {"Answer: ab"}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(TerminalConsole, UpAndDownWalkTheEarlierAnswers) {
  auto probe = StartProbe();
  const std::string full(255, 'f');
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  for (const std::string& answer : {std::string("first"), full, std::string("third")}) {
    probe->Send(answer + "\r");
    ASSERT_TRUE(probe->WaitFor("Got [" + answer + "]\r\nAnswer: "));
  }
  // Up thrice, Down once: the full line; it still takes no more keys.
  std::size_t from = probe->Output().size();
  probe->Send("new\x1b[A\x1b[A\x1b[A\x1b[Bxy\r");
  ASSERT_TRUE(probe->WaitFor("Got [" + full + "]", PtySession::kDefaultTimeout, from));
  EXPECT_NE(probe->Output().find("\a\a", from), std::string::npos) << "no bell for a refused key";
  // Up past every earlier answer stops at the oldest; Down past the newest
  // brings back what was being typed.
  probe->Send("\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A!\r");
  ASSERT_TRUE(probe->WaitFor("Got [first!]"));
  probe->Send("mine\x1b[A\x1b[B\r");
  ASSERT_TRUE(probe->WaitFor("Got [mine]"));
  QuitAndCheckTerminal(*probe);
}

TEST(TerminalConsole, CtrlDOnAnEmptyLineEndsTheInput) {
  for (const std::string keys : {"\x04", "ab\x7f\x7f\x04"}) {
    auto probe = StartProbe();
    ASSERT_TRUE(probe->WaitFor("Answer: "));
    probe->Send(keys);
    std::optional<PtyExit> end = probe->WaitForExit();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 1);
    ScreenModel screen(80);
    screen.Feed(probe->Output());
    EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"Answer:", ""}));
    EXPECT_EQ(screen.Col(), 0) << "a line end after the prompt";
    EXPECT_EQ(probe->TerminalSettings(), probe->InitialSettings());
  }
}

// The line that did not fit the old width is shown again at the new one,
// below; Home then goes to the start of the answer on that row.
TEST(TerminalConsole, ResizeRedrawsTheLineAtTheNewWidth) {
  auto probe = StartProbe({"--prompt", "Gain (\u2265 1): "}, 100);
  ASSERT_TRUE(probe->WaitFor(" 1): "));
  probe->Send(std::string(120, ' ') + "2");
  ASSERT_TRUE(probe->WaitFor(std::string(20, ' ') + "2"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::size_t from = probe->Output().size();
  probe->Resize(24, 140);
  ASSERT_TRUE(probe->WaitFor("Gain (\u2265 1): ", PtySession::kDefaultTimeout, from));
  probe->Send("\x1b[H#\r");
  ASSERT_TRUE(probe->WaitFor("Got [#"));
  ScreenModel screen(140);
  std::string redrawn = probe->Output().substr(from);
  screen.Feed(redrawn.substr(0, redrawn.find("Got [")));
  std::vector<std::string> rows = screen.Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], "Gain (\u2265 1): #" + std::string(120, ' ') + "2");
  EXPECT_EQ(redrawn.find("\x1b[1A"), std::string::npos) << "the cursor went up a row";
  probe->Send("quit\r");
  std::optional<PtyExit> end = probe->WaitForExit();
  ASSERT_TRUE(end && end->exited);
  EXPECT_EQ(probe->TerminalSettings(), probe->InitialSettings());
}

// Without TERM, or with TERM=dumb, nothing but text, BS, CR and LF is written.
TEST(TerminalConsole, DumbTerminalGetsNoEscapeSequences) {
  for (std::optional<std::string> term :
       {std::optional<std::string>("dumb"), std::optional<std::string>()}) {
    SCOPED_TRACE(term.value_or("no TERM"));
    auto probe = StartProbe({"--clear"}, 80, term);
    ASSERT_TRUE(probe->WaitFor("Answer: "));
    // Left, Home, Ctrl+A, Up and Ctrl+U do nothing; Backspace erases.
    probe->Send(
        "abc\x7f\x1b[D\x1b[H\x01\x1b[A\x15"
        "d\r");
    ASSERT_TRUE(probe->WaitFor("Got [abd]\r\nAnswer: "));
    std::string expected;
    for (int i = 0; i < 24; ++i) expected += "\r\n";
    expected += "Answer: abc\b \bd\r\nGot [abd]\r\nAnswer: ";
    EXPECT_EQ(probe->Output(), expected);
    QuitAndCheckTerminal(*probe);
  }
}

// Under a shell with job control, as a user runs it: Ctrl+Z and a stop sent
// from elsewhere both give the terminal back to the shell as it was, and fg
// brings the prompt and the line back in raw mode, the cursor where it was.
TEST(TerminalConsole, SuspendAndResumeUnderAShell) {
  auto shell = PtySession::Start("/bin/sh", {"-i"});
  ASSERT_TRUE(shell);
  ASSERT_TRUE(shell->WaitFor(" "));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string shell_settings = shell->TerminalSettings();
  shell->Send(std::string(CONSOLE_PROBE) + " --show-pid\r");
  ASSERT_TRUE(shell->WaitFor("Answer: "));
  const std::string& out = shell->Output();
  const pid_t probe = static_cast<pid_t>(std::stol(out.substr(out.find("pid ") + 4)));
  shell->Send("ab\x1b[D");
  ASSERT_TRUE(shell->WaitFor("ab\x1b[10G"));

  for (bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "Ctrl+Z" : "kill -TSTP");
    std::size_t from = shell->Output().size();
    if (by_key) {
      shell->Send("\x1a");
    } else {
      kill(probe, SIGTSTP);
    }
    ASSERT_TRUE(shell->WaitFor("Stopped", PtySession::kDefaultTimeout, from)) << shell->Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(shell->TerminalSettings(), shell_settings) << "the shell got a raw terminal";
    from = shell->Output().size();
    shell->Send("fg\r");
    ASSERT_TRUE(shell->WaitFor("\r\x1b[JAnswer: ab\x1b[10G", PtySession::kDefaultTimeout, from))
        << shell->Output().substr(from);
    EXPECT_NE(shell->TerminalSettings(), shell_settings) << "raw mode is not back";
  }
  shell->Send("c\r");
  ASSERT_TRUE(shell->WaitFor("Got [acb]\r\nAnswer: "));
  shell->Send("quit\r");
  ASSERT_TRUE(shell->WaitFor("Got [quit]"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(shell->TerminalSettings(), shell_settings);
  shell->Send("exit\r");
  EXPECT_TRUE(shell->WaitForExit());
}

// Keys typed while the program works between two answers: the terminal
// neither echoes nor acts on them (Ctrl+\\ would dump core), and they make
// the next answer.
TEST(TerminalConsole, KeysTypedAheadWaitForTheNextAnswer) {
  auto probe = StartProbe({"--busy", "400"});
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  probe->Send("first\r");
  ASSERT_TRUE(probe->WaitFor("Got [first]\r\n"));
  probe->Send(
      "ab\x1c"
      "cd\x1b[D\x7f\r");
  ASSERT_TRUE(probe->WaitFor("Got [abd]\r\nAnswer: ")) << probe->Output();
  EXPECT_EQ(probe->Output(),
            "Answer: first\r\nGot [first]\r\nAnswer: abcd\x1b[12G\x1b[11Gd\x1b[J\x1b[11G"
            "\x1b[12G\r\nGot [abd]\r\nAnswer: ");
  QuitAndCheckTerminal(*probe);
}

// Ctrl+C typed ahead, and ESC with Ctrl+C or Enter right after it, are never
// lost: the first ends the program at the next answer, the others count as
// the keys themselves.
TEST(TerminalConsole, InterruptAndEnterAreNeverLost) {
  struct Case {
    std::string keys;
    std::string shown;
  };
  for (const Case& c : {Case{"x\x03", "Answer: x*Break*"}, Case{"x\x1b\x03", "Answer: x*Break*"},
                        Case{"x\x1b\x1b\x03", "Answer: x*Break*"}}) {
    SCOPED_TRACE(c.keys);
    auto probe = StartProbe({"--busy", "300"});
    ASSERT_TRUE(probe->WaitFor("Answer: "));
    probe->Send("first\r");
    ASSERT_TRUE(probe->WaitFor("Got [first]\r\n"));
    probe->Send(c.keys);
    ASSERT_TRUE(probe->WaitFor(c.shown + "\r\nHit any key")) << probe->Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // keys before it do not count
    probe->Send("k");
    std::optional<PtyExit> end = probe->WaitForExit();
    ASSERT_TRUE(end && end->exited);
    EXPECT_EQ(end->code, 130);
    EXPECT_EQ(probe->TerminalSettings(), probe->InitialSettings());
  }
  auto probe = StartProbe();
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  probe->Send("y\x1b\r");
  ASSERT_TRUE(probe->WaitFor("Got [y]\r\n"));
  QuitAndCheckTerminal(*probe);
}

TEST(TerminalConsole, FullLineRefusesKeysWithBell) {
  auto probe = StartProbe();
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  probe->Send(std::string(255, 'a') + "bc\r");
  std::string line(255, 'a');
  ASSERT_TRUE(probe->WaitFor("Got [" + line + "]\r\nAnswer: "));
  EXPECT_EQ(probe->Output(), "Answer: " + line + "\a\a\r\nGot [" + line + "]\r\nAnswer: ");
  QuitAndCheckTerminal(*probe);
}

TEST(TerminalConsole, BackspaceAcrossTheWrapOnANarrowTerminal) {
  auto probe = StartProbe({}, 12);
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  // "abcd" fills the first row, "ef" goes to the second.
  probe->Send("abcdef\x7f\x7f\x7f\r");
  ASSERT_TRUE(probe->WaitFor("Got [abc]\r\nAnswer: "));
  EXPECT_EQ(
      probe->Output(),
      "Answer: abcdef\x1b[2G\x1b[J\x1b[1G\x1b[J\x1b[1A\x1b[12G\x1b[J\r\nGot [abc]\r\nAnswer: ");
  QuitAndCheckTerminal(*probe);
}

TEST(TerminalConsole, ClearScreenSequence) {
  auto probe = StartProbe({"--clear"});
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  EXPECT_EQ(probe->Output(), "\x1b[H\x1b[2JAnswer: ");
  QuitAndCheckTerminal(*probe);
}

TEST(TerminalConsole, BreakEndsWithReportAndStatus130) {
  auto probe = StartProbe();
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  // The "x" after Ctrl+C was typed before the report: it must not count.
  probe->Send("abc\x1b[D\x03x");
  ASSERT_TRUE(probe->WaitFor("Hit any key to return to system"));
  EXPECT_FALSE(probe->WaitForExit(PtySession::Timeout{1200})) << "a key typed ahead ended it";
  probe->Send("k");
  std::optional<PtyExit> end = probe->WaitForExit();
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->exited);
  EXPECT_EQ(end->code, 130);
  EXPECT_EQ(probe->Output(),
            "Answer: abc\x1b[11G\x1b[12G*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(probe->TerminalSettings(), probe->InitialSettings());
}

// SIGXFSZ is ignored, so that a write past the file size limit fails and
// is reported instead of ending the program without a word.
TEST(TerminalConsole, FileSizeSignalDoesNotEndTheProgram) {
  auto probe = StartProbe();
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  probe->Signal(SIGXFSZ);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  probe->Send("still\r");
  ASSERT_TRUE(probe->WaitFor("Got [still]\r\n"));
  QuitAndCheckTerminal(*probe);
}

TEST(TerminalConsole, SignalWhileReadingRestoresTerminalAndRemovesPendingFile) {
  // Every signal whose default ends a program, abort among them.
  for (int signal_number :
       {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF,
        SIGXCPU, SIGIO, SIGPWR, SIGABRT, SIGRTMIN + 1, SIGRTMAX}) {
    SCOPED_TRACE(signal_number);
    std::string pending = testing::TempDir() + "console_probe_pending_" + std::to_string(getpid());
    auto probe = StartProbe({"--pending", pending});
    ASSERT_TRUE(probe->WaitFor("Answer: "));
    EXPECT_EQ(access(pending.c_str(), F_OK), 0);
    probe->Send("ab");
    ASSERT_TRUE(probe->WaitFor("Answer: ab"));
    probe->Signal(signal_number);
    std::optional<PtyExit> end = probe->WaitForExit();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->signaled);
    EXPECT_EQ(end->signal, signal_number);
    EXPECT_EQ(probe->TerminalSettings(), probe->InitialSettings());
    EXPECT_NE(access(pending.c_str(), F_OK), 0) << "half-written file left behind";
    std::remove(pending.c_str());
  }
}

}  // namespace
}  // namespace morvane
