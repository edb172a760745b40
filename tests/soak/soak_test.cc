// Random scripted sessions of morvane in pipe mode: every one must end by
// itself (Q at the menu, or the program's own report that a design cannot be
// computed), write only the circuit files it was asked for, and every file it
// writes must be read back by morvane-sim.
//
// MORVANE_SOAK_SEED, MORVANE_SOAK_SESSIONS and MORVANE_SOAK_SECONDS override
// the seed, the number of sessions (300, a few seconds; CI runs 3000) and the
// time budget; MORVANE_SOAK_SESSION runs the one session of that number.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pipe_run.h"

namespace morvane::testing {
namespace {

constexpr char kMenuPrompt[] =
    "N)ew filter, V)iew values, 1)% values, 5)% values, C)ircuit file, Q)uit? ";
constexpr char kNamePrompt[] = "Name of new circuit file [";
constexpr char kDesignRefused[] = "Overflow in stage design\nHit any key to return to system\n";
constexpr char kDefaultCircuitFile[] = "MORVANE.CKT";

#ifdef MORVANE_SIM_BINARY
constexpr const char* kSimBinary = MORVANE_SIM_BINARY;
#else
constexpr const char* kSimBinary = nullptr;
#endif

// ---------------------------------------------------------------------------
// The circuit file names a script may give, each with what it must lead to in
// the session's directory. The directory holds sub/ and DIR.CKT/ (directories)
// and PLAIN.TXT (a file) before every run.

struct NameCase {
  std::string answer;
  std::string file;     // written file, relative; "" for the default name
  std::string message;  // the one-line refusal, when the name fails
};

std::string LongName() { return std::string(300, 'a'); }

const std::vector<NameCase>& NameCases() {
  static const std::vector<NameCase> cases = {
      {"filter", "FILTER.CKT", ""},
      {"  b.net  ", "B.NET", ""},
      {"sub/in", "sub/IN.CKT", ""},  // the folder as typed
      {"\"q,r\"", "Q,R.CKT", ""},
      {"", "", ""},
      {"tail", "TAIL.CKT", ""},
      {"nodir/x", "", "Path not found"},
      {"plain.txt/x", "", "Path not found"},
      {"dir", "", "File access error"},
      {LongName(), "", "Bad file name"},
  };
  return cases;
}

bool Succeeds(const NameCase& c) { return c.message.empty(); }

const NameCase& TailName() { return NameCases()[5]; }

void PrepareDirectory(const TemporaryDirectory& dir) {
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_directory(dir / "DIR.CKT");
  std::FILE* plain = std::fopen((dir / "PLAIN.TXT").c_str(), "w");
  if (plain) std::fclose(plain);
}

const std::set<std::string>& FixtureEntries() {
  static const std::set<std::string> entries = {"DIR.CKT", "PLAIN.TXT", "sub"};
  return entries;
}

// Every entry below `root`, directories included, as relative paths.
std::set<std::string> ListTree(const std::string& root, const std::string& prefix = "") {
  std::set<std::string> entries;
  for (const std::string& name : ListDirectory(root + "/" + prefix)) {
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    entries.insert(relative);
    if (std::filesystem::is_directory(root + "/" + relative)) {
      const std::set<std::string> below = ListTree(root, relative);
      entries.insert(below.begin(), below.end());
    }
  }
  return entries;
}

// ---------------------------------------------------------------------------
// Random scripts.

// Whether the menu could read `line` as the circuit file command; a line so
// read is followed by names from the table, so that no other line ever
// answers the name question. Erring towards yes costs nothing.
bool MayReadAsCircuitCommand(const std::string& line) {
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '"') continue;
    return c == 'c' || c == 'C';
  }
  return false;
}

class ScriptMaker {
 public:
  explicit ScriptMaker(std::uint64_t seed) : random_(seed) {}

  std::vector<std::string> Make() {
    std::vector<std::string> lines;
    const int steps = Uniform(4, 60);
    for (int i = 0; i < steps; ++i) {
      const int category = Uniform(0, 99);
      if (category < 12) {
        AppendDesign(lines);
        continue;
      }
      std::string line = category < 40   ? Pick(kMenuAnswers)
                         : category < 52 ? Pick(kLetters)
                         : category < 68 ? PlainNumber()
                         : category < 80 ? Pick(kExtremes)
                         : category < 86 ? Pick(kBasesAndSuffixes)
                         : category < 98 ? Garbage()
                                         : Pick(kQuits);
      lines.push_back(line);
      if (MayReadAsCircuitCommand(line)) AppendNames(lines);
    }
    return lines;
  }

 private:
  static inline const std::vector<std::string> kMenuAnswers = {
      "V", "v", " View", "5", "5%", "1", "1%", "10", "C", "c", " Circuit", "N", "new", "x", ""};
  static inline const std::vector<std::string> kLetters = {
      "L",       "l", " lowpass", "H",   "high", "S", "s",      "specify", "N",
      "Nearest", "y", "Y",        "yes", "n",    "b", "\" L\"", "Z"};
  static inline const std::vector<std::string> kExtremes = {
      "1E38",  "3.4028235E38", "3.5E38",     "1E39",  "-1E38", "1E-38", "1E-45",
      "1E-46", "-1E-38",       "0",          "-0",    "-1",    "-2.5",  "1D3",
      "1d-3",  "1E+38",        ".5",         "+2",    "4.99",  "5",     "0.9",
      "1E1",   "65535",        "2147483648", "1E-30", "1E30"};
  static inline const std::vector<std::string> kBasesAndSuffixes = {
      "&H10", "&hff", "&HFFFF", "&HFFFFFFFF", "&H1FFFFFFFF", "&O17",   "&17",     "&",
      "&H",   "&O",   "&H-1",   "25%",        "2.5%",        "40000%", "-32768%", "1e3!",
      "5#",   "7&",   "2.5&",   "1E3&",       "%",           "!",      "#"};
  static inline const std::vector<std::string> kQuits = {"Q", "q", " quit"};
  static inline const std::vector<std::string> kGarbage = {
      "abc",   "2 Hz",   "1,2", "q,x", "\"a,b\"", "\"",   "\"x\" y",      "1 000", " - 2 . 5",
      "\t3\t", "   ",    "1e",  "e5",  "--1",     "1..2", "\xe2\x89\xa5", "y,n",   ",",
      "\"\"",  "1e38 1", ".",   "+",   "-",       "D",    "0x10",         "inf",   "nan"};

  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  const std::string& Pick(const std::vector<std::string>& from) {
    return from[static_cast<size_t>(Uniform(0, static_cast<int>(from.size()) - 1))];
  }

  std::string PlainNumber() {
    char text[40];
    switch (Uniform(0, 3)) {
      case 0:
        return std::to_string(Uniform(0, 6));
      case 1:
        std::snprintf(text, sizeof text, "%.1f", Uniform(0, 60) / 10.0);
        return text;
      default: {
        // Component- and frequency-sized values over many decades.
        const double exponent = std::uniform_real_distribution<double>(-4, 7)(random_);
        std::snprintf(text, sizeof text, "%.*g", Uniform(1, 9), std::pow(10.0, exponent));
        return text;
      }
    }
  }

  std::string Garbage() {
    if (Uniform(0, 5) > 0) return Pick(kGarbage);
    // A line longer than the 255 characters an answer holds.
    static const std::string alphabet = "0123456789 .,eE+-&%\"abcLHSNQ";
    std::string line(static_cast<size_t>(Uniform(200, 400)), ' ');
    for (char& c : line) c = alphabet[static_cast<size_t>(Uniform(0, 27))];
    return line;
  }

  // A burst of answers that would make a whole design, so that sessions
  // reach the stage design and the menu often.
  void AppendDesign(std::vector<std::string>& lines) {
    lines.push_back(Uniform(0, 1) ? "L" : "H");
    lines.push_back(std::to_string(Uniform(1, 4)));
    lines.push_back(Uniform(0, 3) ? PlainNumber() : Pick(kExtremes));
    lines.push_back(Uniform(0, 3) ? PlainNumber() : Pick(kExtremes));
    lines.push_back(Uniform(0, 2) ? "N" : "S");
  }

  // Names until one that succeeds, since a refused name asks again.
  void AppendNames(std::vector<std::string>& lines) {
    const std::vector<NameCase>& cases = NameCases();
    for (;;) {
      const NameCase& c =
          cases[static_cast<size_t>(Uniform(0, static_cast<int>(cases.size()) - 1))];
      lines.push_back(c.answer);
      if (Succeeds(c)) return;
    }
  }

  std::mt19937_64 random_;
};

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// ---------------------------------------------------------------------------
// Reading a transcript.

std::string LastLine(const std::string& out) {
  std::string text = out;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string WithoutBells(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\a'), text.end());
  return text;
}

// The number in the last line of `out` that starts with `hint`, or nullopt.
std::optional<double> LastHintValue(const std::string& out, const std::string& hint) {
  const size_t at = out.rfind("\n" + hint);
  if (at == std::string::npos) return std::nullopt;
  const char* number = out.c_str() + at + 1 + hint.size();
  char* end = nullptr;
  const double value = std::strtod(number, &end);
  if (end == number) return std::nullopt;
  return value;
}

std::string NumberAnswer(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9G", value);
  return text;
}

// One answer that moves the dialogue waiting at `prompt` on towards the menu;
// `attempt` counts earlier answers to the same kind of question, since a
// typed capacitance may be refused. nullopt when nothing is left to try.
std::optional<std::string> CompletingAnswer(const std::string& out, const std::string& prompt,
                                            int attempt) {
  static const std::vector<double> c1_fractions = {0.5,  0.9,  0.99, 0.999, 0.1,
                                                   1e-2, 1e-4, 1e-8, 0.75,  0.25};
  static const std::vector<double> common_caps = {0, 10, 1, 100, 1000, 0.1, 1e4, 1e-3, 1e6};
  if (EndsWith(prompt, kMenuPrompt)) return "Q";
  if (EndsWith(prompt, "Filter type L)owpass, H)ighpass: ")) return "L";
  if (EndsWith(prompt, "Number of stages (1-4): ")) return "1";
  if (EndsWith(prompt, " 1): ")) return "1";
  if (EndsWith(prompt, "Fc (Hz): ")) return "1000";
  if (EndsWith(prompt, "S)pecify capacitors or use N)earest standard value? ")) return "N";
  if (EndsWith(prompt, "C1 (nF): ")) {
    const std::optional<double> limit = LastHintValue(out, "C1 should be < ");
    if (!limit || attempt >= static_cast<int>(c1_fractions.size())) return std::nullopt;
    return NumberAnswer(*limit * c1_fractions[static_cast<size_t>(attempt)]);
  }
  if (EndsWith(prompt, "C2 (nF): ") || EndsWith(prompt, "C (nF): ")) {
    if (attempt >= static_cast<int>(common_caps.size())) return std::nullopt;
    if (attempt == 0) {
      const std::string hint =
          EndsWith(prompt, "C2 (nF): ") ? "C2 should be near " : "C should be near ";
      const std::optional<double> near = LastHintValue(out, hint);
      if (near) return NumberAnswer(*near);
    }
    return NumberAnswer(common_caps[static_cast<size_t>(std::max(attempt, 1))]);
  }
  if (EndsWith(prompt, "? ")) return "n";  // try a different C1
  if (EndsWith(prompt, ": ")) return TailName().answer;
  return std::nullopt;
}

// What a session's name questions show: each answer and what followed it.
struct NameExchange {
  std::string offered;  // the default between the brackets
  std::string answer;
  std::string next_line;
};

std::vector<NameExchange> NameExchanges(const std::string& out) {
  std::vector<NameExchange> exchanges;
  for (size_t at = out.find(kNamePrompt); at != std::string::npos;
       at = out.find(kNamePrompt, at + 1)) {
    const size_t open = at + std::string(kNamePrompt).size();
    const size_t close = out.find("]: ", open);
    const size_t end = out.find('\n', close);
    if (close == std::string::npos || end == std::string::npos) break;
    const size_t next_end = out.find('\n', end + 1);
    exchanges.push_back({out.substr(open, close - open),
                         WithoutBells(out.substr(close + 3, end - close - 3)),
                         out.substr(end + 1, next_end == std::string::npos ? std::string::npos
                                                                           : next_end - end - 1)});
  }
  return exchanges;
}

const NameCase* FindNameCase(const std::string& echoed) {
  for (const NameCase& c : NameCases())
    if (c.answer.substr(0, 255) == echoed) return &c;
  return nullptr;
}

// ---------------------------------------------------------------------------
// One session.

struct SessionResult {
  bool quit = false;            // ended by Q at the menu
  bool design_refused = false;  // ended by the overflow report
  int files_read_back = 0;
  int files_unsolvable = 0;
  std::string failure;  // empty when the session passed
};

struct Run {
  PipeRun run;
  std::set<std::string> entries;  // what the directory held afterwards
  std::map<std::string, std::string> sim_failures;
  int files_read_back = 0;
  int files_unsolvable = 0;
};

// morvane-sim's report that it read a block but cannot solve it (for example
// with resistors of 1E+28 ohms next to capacitors of 1E-26 nF); it shares the
// exit status of a file it cannot read, but the file was read. Warnings of
// such far-out values may come before it, one line each.
bool IsSolverLimit(const std::string& err) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    if (end == std::string::npos) return false;  // every line ends
    lines.push_back(err.substr(at, end - at));
    at = end + 1;
  }
  if (lines.empty()) return false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].find(": warning: ") == std::string::npos) return false;
  return lines.back().find(": block ") != std::string::npos &&
         lines.back().find(" cannot be solved") != std::string::npos;
}

// Runs the script in a fresh directory and reads back, with morvane-sim,
// every file the transcript says was written.
Run RunScript(const std::string& input, std::string& problem) {
  TemporaryDirectory dir;
  PrepareDirectory(dir);
  PipeRunOptions options;
  options.working_directory = dir.path();
  options.timeout_seconds = 20;
  Run result;
  result.run = RunWithInput(MORVANE_BINARY, input, options);
  result.entries = ListTree(dir.path());

  std::string last_written = kDefaultCircuitFile;
  std::set<std::string> expected = FixtureEntries();
  for (const NameExchange& exchange : NameExchanges(result.run.out)) {
    if (exchange.next_line.empty() && exchange.answer.empty()) continue;  // end of input
    const NameCase* c = FindNameCase(exchange.answer);
    if (!c) {
      problem = "a name answer that the script never gave: \"" + exchange.answer + "\"";
      return result;
    }
    if (exchange.offered != last_written) {
      problem = "the name question offered " + exchange.offered + " after " + last_written +
                " was written";
      return result;
    }
    const bool written = exchange.next_line.rfind(kMenuPrompt, 0) == 0;
    if (Succeeds(*c) != written || (!written && exchange.next_line != c->message)) {
      problem = "the name \"" + exchange.answer.substr(0, 40) + "\" was followed by \"" +
                exchange.next_line + "\"";
      return result;
    }
    if (written) {
      last_written = c->file.empty() ? exchange.offered : c->file;
      expected.insert(last_written);
    }
  }
  for (const std::string& entry : result.entries)
    if (!expected.count(entry)) problem = "it left " + entry + ", which no answer named";
  for (const std::string& entry : expected)
    if (!result.entries.count(entry)) problem = "it did not leave " + entry;
  if (!problem.empty() || !kSimBinary) return result;

  for (const std::string& entry : expected) {
    if (FixtureEntries().count(entry)) continue;
    const PipeRun sim =
        RunWithInput(kSimBinary, "", {}, {"--check", "--trials", "50", dir / entry});
    if (sim.exit_status == 2 && sim.signal == 0 && IsSolverLimit(sim.err))
      ++result.files_unsolvable;
    else if (sim.signal != 0 || sim.timed_out || (sim.exit_status != 0 && sim.exit_status != 1))
      result.sim_failures[entry] = "status " + std::to_string(sim.exit_status) + " signal " +
                                   std::to_string(sim.signal) + ": " + sim.err +
                                   "\n--- file ---\n" + ReadFileBytes(dir / entry);
    else
      ++result.files_read_back;
  }
  return result;
}

bool EndsWithQuit(const std::string& out) {
  const std::string last = LastLine(out);
  if (last.rfind(kMenuPrompt, 0) != 0) return false;
  for (char c : last.substr(std::string(kMenuPrompt).size())) {
    if (c == ' ' || c == '\t' || c == '"') continue;
    return c == 'q' || c == 'Q';
  }
  return false;
}

std::string Escaped(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += "  |";
    for (char c : line) text += c == '\t' ? std::string("\\t") : std::string(1, c);
    text += "|\n";
  }
  return text;
}

// The transcript from the banner of the last design on, shortened in the
// middle when long.
std::string LastDesign(const std::string& out) {
  const size_t banner = out.rfind("\fMORVANE");
  const std::string text = out.substr(banner == std::string::npos ? 0 : banner);
  if (text.size() <= 4000) return text;
  return text.substr(0, 2000) + "\n...\n" + text.substr(text.size() - 2000);
}

// Runs the random script, then, while the program stops at the end of the
// input, adds one answer for the question it waits at and runs it again from
// the start: the program is deterministic, so each run retraces the last one.
SessionResult RunSession(std::uint64_t seed) {
  std::vector<std::string> lines = ScriptMaker(seed).Make();
  const size_t random_lines = lines.size();
  std::map<std::string, int> attempts;
  SessionResult session;
  for (int round = 0;; ++round) {
    std::string problem;
    const Run run = RunScript(JoinLines(lines), problem);
    const PipeRun& r = run.run;
    auto fail = [&](const std::string& what) {
      session.failure = what + "\nscript (" + std::to_string(random_lines) +
                        " random lines, then the completion):\n" + Escaped(lines) + "exit status " +
                        std::to_string(r.exit_status) + ", signal " + std::to_string(r.signal) +
                        "\nstderr: " + r.err + "\ntranscript of the last design:\n" +
                        LastDesign(r.out);
      return session;
    };
    if (r.timed_out) return fail("the session did not end by itself");
    if (r.signal != 0) return fail("the program was ended by a signal");
    if (!problem.empty()) return fail("files: " + problem);
    for (const auto& [file, why] : run.sim_failures)
      return fail("morvane-sim could not read " + file + ": " + why);

    if (r.exit_status == 0) {
      if (!EndsWithQuit(r.out) || !r.err.empty())
        return fail("status 0 without Q at the menu as the last answer");
      session.quit = true;
      session.files_read_back = run.files_read_back;
      session.files_unsolvable = run.files_unsolvable;
      return session;
    }
    if (r.exit_status == 1 && EndsWith(r.out, kDesignRefused) && r.err.empty()) {
      session.design_refused = true;
      session.files_read_back = run.files_read_back;
      session.files_unsolvable = run.files_unsolvable;
      return session;
    }
    if (r.exit_status != 1 || r.err != "morvane: end of input\n")
      return fail("an ending other than Q, end of input or the overflow report");

    const std::string prompt = LastLine(r.out);
    const std::optional<std::string> answer = CompletingAnswer(r.out, prompt, attempts[prompt]++);
    if (!answer || round > 60)
      return fail("no answer leads on from the question \"" + prompt + "\"");
    lines.push_back(*answer);
  }
}

// ---------------------------------------------------------------------------

std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

std::uint64_t SessionSeed(std::uint64_t seed, std::uint64_t session) {
  // SplitMix64 step: neighbouring session numbers get unrelated streams.
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (session + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct SoakPlan {
  std::uint64_t seed;
  std::uint64_t first;
  std::uint64_t count;
  std::chrono::steady_clock::time_point deadline;
};

struct Tally {
  long sessions = 0, quits = 0, refusals = 0, files = 0, unsolvable = 0;
  std::vector<std::string> failures;
};

// Sessions first + worker, first + worker + workers, ... until the count, the
// deadline or a third failure.
Tally RunShare(const SoakPlan& plan, std::uint64_t worker, std::uint64_t workers) {
  Tally tally;
  for (std::uint64_t n = worker; n < plan.count && tally.failures.size() < 3; n += workers) {
    if (std::chrono::steady_clock::now() > plan.deadline) break;
    const std::uint64_t session = plan.first + n;
    const SessionResult result = RunSession(SessionSeed(plan.seed, session));
    ++tally.sessions;
    tally.quits += result.quit;
    tally.refusals += result.design_refused;
    tally.files += result.files_read_back;
    tally.unsolvable += result.files_unsolvable;
    if (!result.failure.empty())
      tally.failures.push_back("session " + std::to_string(session) +
                               " (MORVANE_SOAK_SEED=" + std::to_string(plan.seed) +
                               " MORVANE_SOAK_SESSION=" + std::to_string(session) +
                               "): " + result.failure);
  }
  return tally;
}

// A tally as text: the counts on the first line, then each failure ended by NUL.
std::string TallyText(const Tally& tally) {
  std::string text = std::to_string(tally.sessions) + " " + std::to_string(tally.quits) + " " +
                     std::to_string(tally.refusals) + " " + std::to_string(tally.files) + " " +
                     std::to_string(tally.unsolvable) + "\n";
  for (const std::string& failure : tally.failures) text += failure + '\0';
  return text;
}

void AddTallyText(const std::string& text, Tally& total) {
  long counts[5] = {};
  if (std::sscanf(text.c_str(), "%ld %ld %ld %ld %ld", &counts[0], &counts[1], &counts[2],
                  &counts[3], &counts[4]) != 5) {
    total.failures.push_back("a worker ended without its tally");
    return;
  }
  total.sessions += counts[0], total.quits += counts[1], total.refusals += counts[2];
  total.files += counts[3], total.unsolvable += counts[4];
  for (size_t at = text.find('\n') + 1; at < text.size();) {
    const size_t end = text.find('\0', at);
    total.failures.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
}

// Worker processes rather than threads: a pipe opened by one thread would leak
// into a child forked by another, and that child would hold the first
// program's input open past its end.
Tally RunInWorkers(const SoakPlan& plan) {
  const std::uint64_t workers =
      std::min<std::uint64_t>(plan.count, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  TemporaryDirectory tallies;
  std::vector<pid_t> children;
  for (std::uint64_t w = 0; w < workers; ++w) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string text = TallyText(RunShare(plan, w, workers));
      std::FILE* out = std::fopen((tallies / std::to_string(w)).c_str(), "wb");
      const bool saved = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
      if (out) std::fclose(out);
      _exit(saved ? 0 : 1);
    }
    if (pid > 0) children.push_back(pid);
  }
  Tally total;
  for (size_t w = 0; w < children.size(); ++w) {
    int status = 0;
    waitpid(children[w], &status, 0);
    AddTallyText(ReadFileBytes(tallies / std::to_string(w)), total);
  }
  if (children.size() != workers) total.failures.push_back("could not start every worker");
  return total;
}

TEST(Soak, RandomSessionsEndByThemselvesAndWriteOnlyReadableNamedFiles) {
  SoakPlan plan;
  plan.seed = EnvironmentNumber("MORVANE_SOAK_SEED", 20240917);
  const std::uint64_t only = EnvironmentNumber("MORVANE_SOAK_SESSION", ~0ull);
  plan.first = only == ~0ull ? 0 : only;
  plan.count = only == ~0ull ? EnvironmentNumber("MORVANE_SOAK_SESSIONS", 300) : 1;
  plan.deadline = std::chrono::steady_clock::now() +
                  std::chrono::seconds(EnvironmentNumber("MORVANE_SOAK_SECONDS", 20));

  const Tally tally = RunInWorkers(plan);
  std::printf(
      "soak: seed %llu, %ld sessions: %ld ended by Q, %ld by the overflow report; "
      "%ld circuit files read back, %ld of them read but not solvable\n",
      static_cast<unsigned long long>(plan.seed), tally.sessions, tally.quits, tally.refusals,
      tally.files + tally.unsolvable, tally.unsolvable);
  for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
  EXPECT_GT(tally.sessions, 0);
  if (kSimBinary && tally.sessions > 20) {
    EXPECT_GT(tally.files, 0) << "no session wrote a circuit file that morvane-sim solved";
  }
}

}  // namespace
}  // namespace morvane::testing
