/*
 * Splits LIB:NAME, then checks the name, the file and the file's contents, and returns what a
 * netlist needs to include the library and call the subcircuit. Cards first rebuilds whole cards
 * from the text, because a pin list may run over several + lines, and PinsOf then reads the pins
 * from one split card. The first failed check throws, so a MakerOpAmp is returned only after they
 * have passed.
 */
#include "sim/read/opamp_library.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "sim/read/errors.h"
#include "sim/read/file_io.h"
#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

constexpr int kPins = 5;

// A subcircuit name as SPICE takes it: letters, digits and _ . + - /.
bool SpiceName(const std::string& name) {
  if (name.empty()) return false;
  // unsigned char, because std::isalnum is undefined for the negative values a plain char can
  // hold.
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '.' && c != '+' && c != '-' && c != '/') return false;
  return true;
}

// The library's cards: continuation lines (+ ...) joined to the card
// before, comments (* lines, and from $ or ; on) dropped.
std::vector<std::string> Cards(const std::string& text) {
  std::vector<std::string> cards;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // body is a view into line, which the next getline overwrites, so what is kept has to be
    // copied into cards within this pass.
    std::string_view body = Trim(line);
    if (body.empty() || body[0] == '*') continue;
    const std::size_t remark = body.find_first_of("$;");
    if (remark != std::string_view::npos) body = Trim(body.substr(0, remark));
    if (body.empty()) continue;
    // ".subckt X 1 2" followed by "+ 3 4 5" becomes one card with five pins. Comment and blank
    // lines between the two do not break the join, being skipped above. A + line with no card
    // before it stands as a card of its own.
    if (body[0] == '+' && !cards.empty())
      cards.back().append(" ").append(body.substr(1));
    else
      cards.emplace_back(body);
  }
  return cards;
}

// The pins of `.subckt NAME pins... [params: ...| name=value ...]`.
std::vector<std::string> PinsOf(const std::vector<std::string>& words) {
  std::vector<std::string> pins;
  // Words 0 and 1 are .subckt and the name.
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (words[i].find('=') != std::string::npos || Upper(words[i]).rfind("PARAMS:", 0) == 0) break;
    pins.push_back(words[i]);
  }
  return pins;
}

// The absolute path, for a netlist written anywhere.
std::string AbsolutePath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter; the
  // return copies it into a string first.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) throw FileError(path, std::string("cannot open: ") + std::strerror(errno));
  return resolved.get();
}

}  // namespace

MakerOpAmp FindMakerOpAmp(const std::string& library_and_name, double rails_v) {
  // The last colon, so the path may hold colons itself: "a:b.lib:OP" gives the library a:b.lib and
  // the name OP.
  const std::size_t colon = library_and_name.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == library_and_name.size())
    throw OptionsError(
        "--spice-opamp needs LIB:NAME, a SPICE library and a subcircuit in it, not '" +
        library_and_name + "'");
  MakerOpAmp opamp;
  opamp.name = library_and_name.substr(colon + 1);
  opamp.rails_v = rails_v;
  if (!SpiceName(opamp.name))
    throw OptionsError("--spice-opamp: '" + opamp.name +
                       "' is not a subcircuit name (letters, digits and _ . + - /)");
  const std::string path = library_and_name.substr(0, colon);
  if (path == "-") throw OptionsError("--spice-opamp needs a library file, not standard input");
  struct stat info {};
  // stat follows links, so a link to a regular file passes. A directory or a pipe is refused
  // before it is opened for reading.
  if (stat(path.c_str(), &info) != 0)
    throw FileError(path, std::string("cannot open: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    throw FileError(path, "not a regular file: a netlist can include a SPICE library file only");
  opamp.library = AbsolutePath(path);
  // The netlist quotes the path on its .include card: a quote or a line
  // end in it would end the card and start another.
  for (unsigned char c : opamp.library)
    if (c == '"' || c < 0x20 || c == 0x7f)
      throw FileError(path,
                      "its path holds a quote or a control character, which a netlist "
                      "cannot quote: give the library another name");
  bool found = false;
  // The loop goes on after a match: a .control section further down must still be refused, and a
  // second definition of the same name must have five pins too.
  for (const std::string& card : Cards(ReadInput(path))) {
    const std::vector<std::string> words = SplitWords(card);
    if (words.empty()) continue;
    const std::string keyword = Upper(words[0]);
    if (keyword == ".CONTROL" || keyword == ".ENDC")
      throw FileError(path,
                      "holds a .control section, commands ngspice would run: a model "
                      "library holds models and subcircuits only");
    // SPICE ignores case in names, so both sides are raised for the comparison while opamp.name
    // stays as typed.
    if (keyword != ".SUBCKT" || words.size() < 2 || Upper(words[1]) != Upper(opamp.name)) continue;
    const std::vector<std::string> pins = PinsOf(words);
    if (pins.size() != kPins)
      throw FileError(path, "subcircuit " + opamp.name + " has " + std::to_string(pins.size()) +
                                " pins; an op-amp here has five: +in, -in, V+, V-, out");
    found = true;
  }
  if (!found)
    throw FileError(path,
                    "no subcircuit " + opamp.name + " in it (.subckt " + opamp.name + " ...)");
  return opamp;
}

}  // namespace morvane::sim
