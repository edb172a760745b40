/*
 * Scans all arguments before answering, so an unexpected one gives status 2 even after --help. An
 * empty result tells main to start the dialogue; otherwise main exits with the returned status.
 */
#include "driver/command_line.h"

#include <cstdio>
#include <string_view>

#include "platform/program_version.h"

namespace morvane {

namespace {

constexpr const char* kUsage =
    "Usage: morvane\n"
    "Designs Butterworth active low-pass and high-pass filters of one to four\n"
    "second-order op-amp stages in a dialogue on the console, lists the parts\n"
    "with exact, 5 % (E24) or 1 % (E96) resistors and writes a circuit netlist\n"
    "file. Answers are read one per line; without a terminal on standard input\n"
    "they come from the pipe and are echoed after their prompts.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n";

}  // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv) {
  bool help = false, version = false, options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Once "--" is seen the option tests are skipped, so a later --help or second "--" counts as
    // unexpected.
    if (!options_end && argument == "--")
      options_end = true;
    else if (!options_end && (argument == "--help" || argument == "-h"))
      help = true;
    else if (!options_end && argument == "--version")
      version = true;
    else {
      std::fprintf(stderr, "morvane: unexpected argument '%s' (try --help)\n", argv[i]);
      return 2;
    }
  }
  // Help is tested first: given both options in either order, only the help is printed.
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (version) {
    std::printf("%s %s\n", kDesignerName, kVersion);
    return 0;
  }
  return std::nullopt;
}

}  // namespace morvane
