// A small program on the console layer for the terminal tests: it asks
// "Answer: " until the answer is "quit", shows each answer, and ends the way
// the real program does on end of input and on Ctrl+C.
//   --clear         clear the screen first
//   --pending PATH  create PATH and register it as a half-written file
//   --prompt TEXT   ask with TEXT instead of "Answer: "
//   --show-pid      write "pid N" on a line of its own first
//   --busy MS       work for MS milliseconds after each answer
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  using namespace morvane;
  InstallTerminationHandlers();
  bool clear = false;
  int busy_milliseconds = 0;
  std::string prompt = "Answer: ";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--clear") == 0) {
      clear = true;
    } else if (std::strcmp(argv[i], "--pending") == 0 && i + 1 < argc) {
      std::FILE* f = std::fopen(argv[++i], "w");
      if (f) std::fclose(f);
      RegisterPendingTemporaryFile(argv[i]);
    } else if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
      busy_milliseconds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--show-pid") == 0) {
      std::printf("pid %d\n", static_cast<int>(getpid()));
      std::fflush(stdout);
    } else if (std::strcmp(argv[i], "--prompt") == 0 && i + 1 < argc) {
      prompt = argv[++i];
    }
  }
  std::unique_ptr<Console> console = OpenStandardConsole();
  if (clear) console->ClearScreen();
  try {
    for (;;) {
      console->Write(prompt);
      std::string line = console->ReadLine(prompt);
      console->Write("Got [" + line + "]\n");
      if (line == "quit") return 0;
      if (busy_milliseconds > 0) usleep(static_cast<useconds_t>(busy_milliseconds) * 1000);
    }
  } catch (const EndOfInput&) {
    console->Write("\n");
    return 1;
  } catch (const BreakKey&) {
    console->Write("\n");
    console->Write("Hit any key to return to system");
    console->AwaitAnyKey();
    console->Write("\n");
    return 130;
  }
}
