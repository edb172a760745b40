// The console on a real pseudo-terminal, driven through the probe program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/pty_session.h"

namespace morvane {
namespace {

std::unique_ptr<PtySession> StartProbe(const std::vector<std::string>& args = {}, int columns = 80) {
  std::unique_ptr<PtySession> session = PtySession::Start(CONSOLE_PROBE, args, 24, columns);
  EXPECT_NE(session, nullptr);
  return session;
}

// Ends the probe with "quit" and checks it left the terminal as it found it.
void QuitAndCheckTerminal(PtySession& probe) {
  ASSERT_TRUE(probe.WaitFor("Answer: ", PtySession::kDefaultTimeout, probe.Output().rfind("Answer: ")));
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
  // Raw only while the line is read.
  EXPECT_NE(probe->TerminalSettings(), probe->InitialSettings());
  probe->Send("hello\r");
  ASSERT_TRUE(probe->WaitFor("Got [hello]\r\nAnswer: "));
  QuitAndCheckTerminal(*probe);
  EXPECT_EQ(probe->Output(), "Answer: hello\r\nGot [hello]\r\nAnswer: quit\r\nGot [quit]\r\n");
}

TEST(TerminalConsole, EditingKeysAndSwallowedSequences) {
  auto probe = StartProbe();
  ASSERT_TRUE(probe->WaitFor("Answer: "));
  // Backspace, Up (swallowed), F5 (swallowed), Ctrl+A (swallowed), Home, Delete.
  probe->Send("abx\x7f\x1b[A\x1b[15~\x01" "c\x1b[H\x1b[3~\r");
  ASSERT_TRUE(probe->WaitFor("Got [bc]\r\nAnswer: "));
  EXPECT_EQ(probe->Output(),
            "Answer: abx\x1b[11G\x1b[Jc\x1b[9Gbc\x1b[J\x1b[9G\x1b[11G\r\nGot [bc]\r\nAnswer: ");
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
  EXPECT_EQ(probe->Output(),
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

TEST(TerminalConsole, SignalWhileReadingRestoresTerminalAndRemovesPendingFile) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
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
