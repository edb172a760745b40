// The real program on a terminal: through a pseudo-terminal for the bytes and
// the terminal's settings, and in tmux for the screen as a person sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pipe_run.h"
#include "tests/support/pty_session.h"

namespace morvane::testing {
namespace {

const std::string kMenu =
    "N)ew filter, V)iew values, 1)% values, 5)% values, C)ircuit file, Q)uit? ";

std::unique_ptr<PtySession> StartMorvane(int columns = 80) {
  auto session = PtySession::Start(MORVANE_BINARY, {}, 24, columns);
  EXPECT_TRUE(session);
  return session;
}

TEST(Terminal, DesignSessionClearsTheScreenEchoesAndRestoresTheTerminal) {
  auto s = StartMorvane();
  ASSERT_TRUE(s->WaitFor("Filter type L)owpass, H)ighpass: ")) << s->Output();
  EXPECT_EQ(s->Output().rfind("\x1b[H\x1b[2J", 0), 0u) << "the screen is cleared first";
  s->Send("lx\x7f\r");  // Backspace removes the x before Enter
  ASSERT_TRUE(s->WaitFor("Number of stages (1-4): "));
  s->Send("1\x1b[A\r");  // an arrow key that has no use here is swallowed
  ASSERT_TRUE(s->WaitFor(" 1): "));
  EXPECT_NE(s->Output().find("Gain (\u2265 1): "), std::string::npos);
  s->Send("1\r");
  ASSERT_TRUE(s->WaitFor("Fc (Hz): "));
  s->Send("1000\r");
  ASSERT_TRUE(s->WaitFor("value? "));
  s->Send("n\r");
  ASSERT_TRUE(s->WaitFor(kMenu));
  EXPECT_NE(s->Output().find("R1: 18143.29  R2: 29704.78  R3: Open       R4: 0 "),
            std::string::npos);
  s->Send("q\r");
  const auto end = s->WaitForExit();
  ASSERT_TRUE(end && end->exited);
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(s->TerminalSettings(), s->InitialSettings());
}

TEST(Terminal, InterruptKeyEndsWithBreakAndStatus130) {
  auto s = StartMorvane();
  ASSERT_TRUE(s->WaitFor("Filter type L)owpass, H)ighpass: "));
  s->Send("low\x1b[D\x1b[D");  // cursor moved back: *Break* still goes after the text
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  s->Send("\x03");
  ASSERT_TRUE(s->WaitFor("*Break*")) << s->Output();
  ASSERT_TRUE(s->WaitFor("Hit any key to return to system"));
  s->Send("x");  // typed during the pause: discarded, and never echoed
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  s->Send("k");
  const auto end = s->WaitForExit();
  ASSERT_TRUE(end && end->exited) << s->Output();
  EXPECT_EQ(end->code, 130);
  const std::string& out = s->Output();
  EXPECT_EQ(out.substr(out.find("*Break*")), "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(s->TerminalSettings(), s->InitialSettings());
}

TEST(Terminal, SignalsWhileReadingRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGRTMIN}) {
    auto s = StartMorvane();
    ASSERT_TRUE(s->WaitFor("Filter type L)owpass, H)ighpass: "));
    s->Send("lo");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s->Signal(sig);
    const auto end = s->WaitForExit();
    ASSERT_TRUE(end && end->signaled) << sig;
    EXPECT_EQ(end->signal, sig);
    EXPECT_EQ(s->TerminalSettings(), s->InitialSettings()) << sig;
  }
}

// A FIFO with a reader that has not read yet and a buffer already full: a
// program that opens it gets it at once, then waits in its write until the
// reader drains it.
class FullFifo {
 public:
  explicit FullFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    read_end_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int write_end = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (read_end_ < 0 || write_end < 0) return;
    fcntl(write_end, F_SETPIPE_SZ, 4096);
    const std::string filler(4096, '#');
    for (ssize_t n; (n = write(write_end, filler.data(), filler.size())) > 0;) filled_ += n;
    close(write_end);
  }
  ~FullFifo() {
    if (read_end_ >= 0) close(read_end_);
  }
  bool ready() const { return read_end_ >= 0 && filled_ > 0; }

  // What the program wrote, once it has closed the FIFO, within a few
  // seconds; never blocks.
  std::string Drain() {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      struct pollfd ready {
        read_end_, POLLIN, 0
      };
      poll(&ready, 1, 50);
      char bytes[4096];
      const ssize_t n = read(read_end_, bytes, sizeof bytes);
      if (n > 0) text.append(bytes, static_cast<std::size_t>(n));
      if (n == 0) break;  // the writer has closed it
    }
    return text.substr(std::min(text.size(), static_cast<std::size_t>(filled_)));
  }

 private:
  int read_end_ = -1;
  ssize_t filled_ = 0;
};

// Keys typed while the program is busy between two answers, here waiting
// in its write to a FIFO named as the circuit file whose reader has not
// read yet: not echoed, Ctrl+\\ does not end it, and they answer the menu
// that follows.
TEST(Terminal, KeysTypedWhileBusyAnswerTheNextQuestion) {
  TemporaryDirectory dir;
  FullFifo fifo(dir / "PIPE.CKT");
  ASSERT_TRUE(fifo.ready());
  auto s =
      PtySession::Start("/bin/sh", {"-c", "cd '" + dir.path() + "' && exec " + MORVANE_BINARY});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitFor("Filter type L)owpass, H)ighpass: "));
  s->Send("L\r1\r1\r1000\rN\r");
  ASSERT_TRUE(s->WaitFor(kMenu));
  s->Send("C\r");
  ASSERT_TRUE(s->WaitFor("]: "));
  s->Send("pipe\r");
  ASSERT_TRUE(s->WaitFor("]: pipe\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s->Send("v\x1c\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t busy_from = s->Output().find("]: pipe\r\n") + 9;
  EXPECT_EQ(s->Output().substr(busy_from), "") << "keys echoed while the program was busy";
  EXPECT_NE(fifo.Drain().find("FILT"), std::string::npos);
  ASSERT_TRUE(s->WaitFor(kMenu + "v\r\n", PtySession::kDefaultTimeout, busy_from)) << s->Output();
  ASSERT_TRUE(s->WaitFor("FILTER CIRCUIT", PtySession::kDefaultTimeout, busy_from));
  ASSERT_TRUE(s->WaitFor(kMenu, PtySession::kDefaultTimeout, s->Output().find("FILTER CIRCUIT")));
  s->Send("q\r");
  const auto end = s->WaitForExit();
  ASSERT_TRUE(end && end->exited) << s->Output();
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(s->TerminalSettings(), s->InitialSettings());
}

// Standard output a pipe whose reader goes away: the next key's echo
// raises SIGPIPE, which ends the program with the terminal restored, also
// under a shell that does not restore it itself.
TEST(Terminal, ClosedOutputPipeEndsTheProgramWithTheTerminalRestored) {
  auto s = PtySession::Start("/bin/sh", {"-c", std::string(MORVANE_BINARY) + " | head -c 100"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitFor("All capacitances"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s->Send("l");
  const auto end = s->WaitForExit();
  ASSERT_TRUE(end && end->exited) << s->Output();
  EXPECT_EQ(end->code, 0) << "head's status";
  EXPECT_EQ(s->TerminalSettings(), s->InitialSettings());
}

// Earlier answers are kept per question for the whole run: after a new
// design, Up at "Fc (Hz): " gives the last Fc, at the stage question the
// last number of stages.
TEST(Terminal, UpBringsBackTheEarlierAnswerToTheSameQuestion) {
  auto s = StartMorvane();
  std::size_t from = 0;  // where the answer being waited for can appear
  const auto Answer = [&](const std::string& prompt, const std::string& keys) {
    ASSERT_TRUE(s->WaitFor(prompt, PtySession::kDefaultTimeout, from)) << s->Output();
    from = s->Output().find(prompt, from) + prompt.size();
    s->Send(keys);
  };
  for (const auto& [prompt, answer] :
       std::vector<std::pair<std::string, std::string>>{{"Filter type L)owpass, H)ighpass: ", "L"},
                                                        {"Number of stages (1-4): ", "2"},
                                                        {" 1): ", "4"},
                                                        {"Fc (Hz): ", "1234"},
                                                        {"value? ", "N"},
                                                        {kMenu, "N"}}) {
    Answer(prompt, answer + "\r");
  }
  ASSERT_TRUE(s->WaitFor("\x1b[2J", PtySession::kDefaultTimeout, from));
  const std::size_t second_design = s->Output().find("\x1b[2J", from);
  from = second_design;
  for (const std::string prompt :
       {"Filter type L)owpass, H)ighpass: ", "Number of stages (1-4): ", " 1): ", "Fc (Hz): "}) {
    Answer(prompt, "\x1b[A\r");
  }
  ASSERT_TRUE(s->WaitFor("value? ", PtySession::kDefaultTimeout, from));
  const std::string second = s->Output().substr(second_design);
  EXPECT_NE(second.find("Filter type L)owpass, H)ighpass: L\x1b[J\r\n"), std::string::npos)
      << second;
  EXPECT_NE(second.find("Number of stages (1-4): 2\x1b[J\r\n"), std::string::npos) << second;
  EXPECT_NE(second.find(" 1): 4\x1b[J\r\n"), std::string::npos) << second;
  EXPECT_NE(second.find("Fc (Hz): 1234\x1b[J\r\n"), std::string::npos) << second;
  Answer("value? ", "n\r");
  Answer(kMenu, "q\r");
  const auto end = s->WaitForExit();
  ASSERT_TRUE(end && end->exited);
  EXPECT_EQ(end->code, 0);
}

// Ctrl+D on an empty answer line is the end of the input, as a pipe ends:
// a line end, the same message and status 1; on a line with text it deletes.
TEST(Terminal, CtrlDOnAnEmptyLineEndsLikeTheEndOfAPipe) {
  const PipeRun piped = RunWithInput(MORVANE_BINARY, "");
  const std::string prompt = "Filter type L)owpass, H)ighpass: ";
  ASSERT_EQ(piped.exit_status, 1);
  ASSERT_EQ(piped.out.substr(piped.out.size() - prompt.size() - 1), prompt + "\n");

  auto s = StartMorvane();
  ASSERT_TRUE(s->WaitFor(prompt));
  s->Send("lx\x1b[D\x04\r");  // Ctrl+D deletes the x
  ASSERT_TRUE(s->WaitFor("Number of stages (1-4): "));
  EXPECT_NE(s->Output().find(prompt + "lx\x1b[35G\x1b[J\r\n"), std::string::npos) << s->Output();
  s->Send("\x04");
  const auto end = s->WaitForExit();
  ASSERT_TRUE(end && end->exited);
  EXPECT_EQ(end->code, piped.exit_status);
  const std::string& out = s->Output();
  EXPECT_EQ(out.substr(out.rfind("Number of stages")),
            "Number of stages (1-4): \r\n" + piped.err.substr(0, piped.err.size() - 1) + "\r\n");
  EXPECT_EQ(s->TerminalSettings(), s->InitialSettings());
}

// A design up to the menu, on the terminal.
void DesignOneStage(PtySession& s) {
  for (const char* answer : {"l\r", "1\r", "1\r", "1000\r", "n\r"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.Send(answer);
  }
  ASSERT_TRUE(s.WaitFor(kMenu)) << s.Output();
}

// A FIFO that no one reads, named at the file question: raw mode makes
// Ctrl+C a byte, so a wait for a reader could never end. It is a name with
// no file behind it: "File not found", and the question again.
TEST(Terminal, AFifoWithoutAReaderIsNotWaitedFor) {
  TemporaryDirectory dir;
  ASSERT_EQ(mkfifo((dir / "FIFO.CKT").c_str(), 0600), 0);
  auto s = StartMorvane();
  DesignOneStage(*s);
  s->Send("c\r");
  ASSERT_TRUE(s->WaitFor("Name of new circuit file [MORVANE.CKT]: "));
  s->Send(dir / "fifo" + "\r");
  const std::size_t asked = s->Output().size();
  ASSERT_TRUE(s->WaitFor("File not found\r\nName of new circuit file [MORVANE.CKT]: ",
                         std::chrono::milliseconds(3000), asked))
      << s->Output().substr(asked);
  s->Send(dir / "after" + "\r");
  ASSERT_TRUE(s->WaitFor(kMenu, PtySession::kDefaultTimeout, asked));
  s->Send("q\r");
  const auto end = s->WaitForExit();
  ASSERT_TRUE(end && end->exited);
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"AFTER.CKT", "FIFO.CKT"}));
  EXPECT_EQ(s->TerminalSettings(), s->InitialSettings());
}

// A name ending in "/" is a folder: the answer is refused as a folder is,
// and no hidden ".CKT" appears inside it.
TEST(Terminal, ANameEndingInASlashIsRefusedAsAFolder) {
  TemporaryDirectory dir;
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  auto s = StartMorvane();
  DesignOneStage(*s);
  s->Send("c\r");
  ASSERT_TRUE(s->WaitFor("Name of new circuit file [MORVANE.CKT]: "));
  const std::size_t asked = s->Output().size();
  const std::string again = "\r\nFile access error\r\nName of new circuit file [MORVANE.CKT]: ";
  for (const std::string& folder : {dir / "out/", std::string("/"), dir / "missing/"}) {
    const std::size_t from = s->Output().size();
    s->Send(folder + "\r");
    ASSERT_TRUE(s->WaitFor(folder + again, PtySession::kDefaultTimeout, from))
        << s->Output().substr(asked);
  }
  s->Send(dir / "out/lp" + "\r");
  ASSERT_TRUE(s->WaitFor(kMenu, PtySession::kDefaultTimeout, asked));
  s->Send("q\r");
  const auto end = s->WaitForExit();
  ASSERT_TRUE(end && end->exited);
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(ListDirectory(dir / "out"), std::vector<std::string>{"LP.CKT"});
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"out"});
  struct stat root {};
  EXPECT_NE(stat("/.CKT", &root), 0);
}

// tmux renders the screen as a terminal would; the tests read it back.
class TmuxScreen {
 public:
  TmuxScreen() : socket_("morvane-test-" + std::to_string(getpid())) {}
  ~TmuxScreen() { Run("kill-server"); }
  static bool Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  bool Start(const std::string& command, int width = 80, int height = 50) {
    return Run("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
               " '" + command + "'") == 0;
  }
  void Type(const std::string& line) {
    Keys(line);
    Run("send-keys Enter");
  }
  // Sends the bytes as typed, without Enter.
  void Keys(const std::string& bytes) { Run("send-keys -l '" + bytes + "'"); }
  // Sends one key by its tmux name: "C-z", "BSpace".
  void Key(const std::string& name) { Run("send-keys " + name); }
  void Resize(int width) { Run("resize-window -x " + std::to_string(width)); }

  std::vector<std::string> Screen() {
    const std::string file = "/tmp/" + socket_ + ".screen";
    Run("capture-pane -p > " + file);
    std::vector<std::string> lines;
    std::string text = ReadFileBytes(file), line;
    std::remove(file.c_str());
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }

  // Waits until some line of the screen starts with `text`.
  bool WaitForLine(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      for (const std::string& line : Screen())
        if (line.rfind(text, 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Waits until the screen's last non-empty line starts with `text`.
  bool WaitForLastLine(const std::string& text, int seconds = 5) {
    for (int i = 0; i < 20 * seconds; ++i) {
      const auto lines = Screen();
      for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->empty()) continue;
        if (it->rfind(text, 0) == 0) return true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  int Run(const std::string& args) {
    return std::system(("tmux -L " + socket_ + " " + args + " 2>/dev/null").c_str());
  }
  std::string socket_;
};

// As a user found it: at 100 columns 120 blanks and 2 at the gain question,
// the window widened to 140, Home, #: the # goes before the blanks, on the
// row that shows the line, and nothing is left on the rows above.
TEST(TerminalScreen, ResizeKeepsHomeOnTheAnswersRow) {
  if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxScreen tmux;
  ASSERT_TRUE(tmux.Start(std::string("cd /tmp && ") + MORVANE_BINARY + "; sleep 5", 100));
  ASSERT_TRUE(tmux.WaitForLastLine("Filter type"));
  tmux.Type("L");
  ASSERT_TRUE(tmux.WaitForLastLine("Number of stages"));
  tmux.Type("1");
  ASSERT_TRUE(tmux.WaitForLastLine("Gain ("));
  tmux.Keys(std::string(120, ' ') + "2");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tmux.Resize(140);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Keys("\x1b[H#");
  const std::string expected = "Gain (\u2265 1): #" + std::string(120, ' ') + "2";
  ASSERT_TRUE(tmux.WaitForLastLine(expected)) << [&] {
    std::string all;
    for (const std::string& line : tmux.Screen()) all += line + "\n";
    return all;
  }();
}

// Standard output through tee to the same terminal: the lines tee writes
// while an answer is read still start at the left margin.
TEST(TerminalScreen, OutputThroughTeeDoesNotStaircase) {
  if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
  TemporaryDirectory dir;
  TmuxScreen tmux;
  ASSERT_TRUE(
      tmux.Start("cd " + dir.path() + " && " + MORVANE_BINARY + " | tee session.log; sleep 5"));
  ASSERT_TRUE(tmux.WaitForLastLine("Filter type"));
  tmux.Type("L");
  ASSERT_TRUE(tmux.WaitForLastLine("Number of stages"));
  tmux.Type("abc");
  ASSERT_TRUE(tmux.WaitForLastLine("Number of stages"));
  const std::vector<std::string> screen = tmux.Screen();
  std::vector<std::string> tail;
  for (const std::string& line : screen) {
    if (line.rfind("Number of stages", 0) == 0 || !tail.empty()) tail.push_back(line);
  }
  while (!tail.empty() && tail.back().empty()) tail.pop_back();
  EXPECT_EQ(tail, (std::vector<std::string>{"Number of stages (1-4): abc", "", "Redo from start",
                                            "Number of stages (1-4):"}));
}

std::string ScreenText(TmuxScreen& tmux) {
  std::string all;
  for (const std::string& line : tmux.Screen()) all += line + "\n";
  return all;
}

// morvane under `make run` from an interactive shell, as the README starts
// it: Ctrl+Z stops the whole job, so the shell comes back and fg brings the
// question back; Ctrl+D ends the session with morvane's own words and no
// complaint from make.
TEST(TerminalScreen, CtrlZAndCtrlDUnderMakeRun) {
  if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxScreen tmux;
  // The shell of a user, not of the make that may be running the tests.
  ASSERT_TRUE(tmux.Start(
      "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PS1=\"$ \" bash --norc --noprofile -i"));
  ASSERT_TRUE(tmux.WaitForLastLine("$"));
  tmux.Type(std::string("cd ") + MORVANE_SOURCE_DIR + " && make run BUILD=" MORVANE_BUILD_DIR);
  ASSERT_TRUE(tmux.WaitForLastLine("Filter type L)owpass, H)ighpass:", 60)) << ScreenText(tmux);
  tmux.Keys("L");
  ASSERT_TRUE(tmux.WaitForLastLine("Filter type L)owpass, H)ighpass: L"));
  tmux.Key("C-z");
  ASSERT_TRUE(tmux.WaitForLastLine("$")) << ScreenText(tmux);
  EXPECT_NE(ScreenText(tmux).find("Stopped"), std::string::npos) << ScreenText(tmux);
  tmux.Type("fg");
  ASSERT_TRUE(tmux.WaitForLastLine("Filter type L)owpass, H)ighpass: L")) << ScreenText(tmux);
  tmux.Key("BSpace");
  tmux.Key("C-d");
  ASSERT_TRUE(tmux.WaitForLastLine("$")) << ScreenText(tmux);
  tmux.Type("echo make ended with $?");
  ASSERT_TRUE(tmux.WaitForLine("make ended with")) << ScreenText(tmux);
  const std::string screen = ScreenText(tmux);
  EXPECT_NE(screen.find("morvane: end of input\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("make ended with 0\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("make: ***"), std::string::npos) << screen;
}

std::vector<std::string> ListingOnScreen(const std::vector<std::string>& answers,
                                         const std::string& command) {
  TmuxScreen tmux;
  EXPECT_TRUE(tmux.Start(std::string("cd /tmp && ") + MORVANE_BINARY + "; sleep 5"));
  for (const std::string& answer : answers) {
    EXPECT_TRUE(tmux.WaitForLastLine(""));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    tmux.Type(answer);
  }
  EXPECT_TRUE(tmux.WaitForLastLine("N)ew filter"));
  tmux.Type(command);
  EXPECT_TRUE(tmux.WaitForLastLine("N)ew filter, V)iew values"));
  std::vector<std::string> screen = tmux.Screen();
  // The lines from the listing's title to the prompt after it.
  std::vector<std::string> listing;
  bool in = false;
  for (const std::string& line : screen) {
    if (line == "FILTER CIRCUIT") in = true;
    if (in && line.rfind("N)ew filter", 0) == 0) break;
    if (in) listing.push_back(line);
  }
  return listing;
}

TEST(TerminalScreen, LowPassListingLineTakesTwoScreenLines) {
  if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
  const auto listing = ListingOnScreen({"L", "1", "1", "1000", "N"}, "V");
  EXPECT_EQ(listing, (std::vector<std::string>{
                         "FILTER CIRCUIT",
                         "C in nF, R in ohms",
                         "--- Stage 1",
                         "C1: 4.7       C2: 10        R1: 18143.29  R2: 29704.78  R3: Open",
                         "R4: 0",
                     }));
}

// "C:", 10 and "R1:" follow each other directly; R2, R3 and R4 start at the
// zones at columns 28, 42 and 56.
TEST(TerminalScreen, HighPassListingLineTakesOneScreenLine) {
  if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
  const auto listing = ListingOnScreen({"H", "2", "4", "1000", "N"}, "5");
  EXPECT_EQ(listing, (std::vector<std::string>{
                         "FILTER CIRCUIT",
                         "C in nF, R in ohms",
                         "--- Stage 1",
                         "C: 10 R1: 18000             R2: 15000     R3: 33000     R4: 33000",
                         "--- Stage 2",
                         "C: 10 R1: 12000             R2: 20000     R3: 24000     R4: 24000",
                     }));
}

}  // namespace
}  // namespace morvane::testing
