/*
 * Parses a circuit text in one forward pass into a CircuitFile and throws CircuitError at the
 * first line it cannot accept. Read cuts the text into lines, Take strips remarks and passes each
 * line to the handler of the current section, and the handlers fill file_ and move section_ on.
 * Parts go to the last block in file_.blocks, so the order of lines carries meaning. Finish then
 * checks what only the whole text can tell, such as a section left open or a STAT name without its
 * block. Values that read but look unlikely become warnings and do not stop the run.
 */
#include "sim/read/circuit_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <unordered_map>

#include "format/circuit_sweep.h"
#include "format/keywords.h"
#include "sim/read/errors.h"
#include "sim/read/part_value.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"
#include "sim/read/unlikely_value.h"

namespace morvane::sim {
namespace {

// Finish indexes its table of section keywords by these values, so a new section needs its entry
// at the same place there.
enum class Section { kTop, kBlock, kFreq, kStat };

// One line of the file with comments and blanks taken apart.
struct Line {
  int number = 0;
  // A view into the caller's text, so whatever is kept from it must be copied into a string.
  std::string_view text;  // trimmed
  bool comment() const { return !text.empty() && text.front() == '*'; }
};

class Reader {
 public:
  // One Reader serves one text: Read moves file_ out at its end, and the other members are not
  // reset.
  Reader(const std::string& name) { file_.name = name; }

  CircuitFile Read(std::string_view text) {
    if (text.empty()) Fail(0, "the file is empty: no circuit block (BLK ... END)");
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
      Fail(0, "the file holds only blank lines: no circuit block (BLK ... END)");
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++number;
      Line line{number, Trim(text.substr(start, end - start))};
      // Tested before Take, so that a NUL inside a comment or a remark is refused too.
      if (line.text.find('\0') != std::string_view::npos)
        Fail(number, "the line holds a NUL character: not a text file");
      Take(line);
      if (end == text.size()) break;
      start = end + 1;
    }
    // A final line end closes the last line; it does not open another.
    if (!text.empty() && text.back() == '\n') --number;
    Finish(number);
    // A member is not moved on return by itself; without std::move the whole file would be copied.
    return std::move(file_);
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& message) const {
    throw CircuitError(file_.name, line, message);
  }

  // The comment test comes before the cut at ";", so a ";" within a "*" line stays part of the
  // comment and of a stage title.
  void Take(const Line& line) {
    if (line.text.empty()) return;
    if (line.comment()) return TakeComment(line);
    // A ";" starts a remark on any line (the STAT line uses one).
    std::string_view body = Trim(line.text.substr(0, line.text.find(';')));
    // A line holding only a remark counts as blank; without this return, words.front() below would
    // read from an empty vector.
    if (body.empty()) return;
    std::vector<std::string> words = SplitWords(body);
    // Keywords are compared in upper case, so "res" and "RES" are the same; the words themselves
    // keep their case.
    std::string keyword = Upper(words.front());
    switch (section_) {
      case Section::kTop:
        return TakeTop(line, keyword);
      case Section::kBlock:
        return TakeBlockLine(line, body, keyword);
      case Section::kFreq:
        return TakeFreq(line, words, keyword);
      case Section::kStat:
        return TakeStat(line, body, keyword);
    }
  }

  // A comment has an effect in two places: inside a block, when its first word is Stage, and at
  // top level before the first block, as part of the design header. Elsewhere it is dropped.
  void TakeComment(const Line& line) {
    std::string_view rest = Trim(line.text.substr(1));
    if (section_ == Section::kBlock) {
      std::vector<std::string> words = SplitWords(rest);
      if (!words.empty() && SameWord(words.front(), "Stage")) {
        Block& block = file_.blocks.back();
        // The number of parts read so far is the index the next part will get: a mark after three
        // parts stores 3. Two marks in a row store the same index, which leaves the first stage
        // empty.
        block.stages.push_back({std::string(rest), line.number, block.parts.size()});
      }
      return;
    }
    // Once a block has opened, comments can no longer change the header, even if they hold a word
    // such as "Gain:".
    if (section_ == Section::kTop && file_.blocks.empty()) TakeHeaderComment(rest);
  }

  // The writer's header: kind in the title line, then "Stages:", "Fc:", "Gain:".
  void TakeHeaderComment(std::string_view rest) {
    std::string upper = Upper(rest);
    // Each header comment is searched for every field, and a later match replaces an earlier one.
    // If one line holds both words, 'H' stays because it is tested last.
    if (upper.find("LOW-PASS") != std::string::npos) file_.header.kind = 'L';
    if (upper.find("HIGH-PASS") != std::string::npos) file_.header.kind = 'H';
    // The label is found in the upper-cased copy but the value is cut from rest at the same
    // position, which relies on Upper keeping the length. "Fc: 1000 Hz" finds the label at 0,
    // skips 3 characters and parses the first word, 1000; the unit is ignored.
    auto field = [&](const char* label) -> std::optional<double> {
      std::size_t at = upper.find(label);
      if (at == std::string::npos) return std::nullopt;
      std::vector<std::string> words = SplitWords(rest.substr(at + std::string_view(label).size()));
      if (words.empty()) return std::nullopt;
      return ParseNumber(words.front());
    };
    // The header is only a comment, so a bad field is passed over without a message and the old
    // value stays: 2.5 or 17 stages leave the count as it was.
    if (auto n = field("STAGES:"); n && *n >= 1 && *n <= 16 && *n == std::floor(*n))
      file_.header.stages = static_cast<int>(*n);
    if (auto fc = field("FC:"); fc && *fc > 0) file_.header.fc = *fc;
    if (auto gain = field("GAIN:"); gain && *gain > 0) file_.header.gain = *gain;
  }

  void TakeTop(const Line& line, const std::string& keyword) {
    // Set for every top-level line, but it matters when the line opens a section: it then stays
    // put until END, for the messages about a missing END.
    section_line_ = line.number;
    if (keyword == format::kBlock) {
      section_ = Section::kBlock;
      Block block;
      block.line = line.number;
      // The block goes in without a name, which comes only with its closing line. It stays the
      // last entry until its END, as no other block can open before then.
      file_.blocks.push_back(std::move(block));
    } else if (keyword == format::kFrequencies) {
      // The sweep is not optional as the STAT check is, so this flag records that the section was
      // there. Finish reads it too, to decide on the default sweep.
      if (freq_seen_)
        Fail(line.number,
             "second FREQ section (the first is at line " + std::to_string(file_.sweep.line) + ")");
      freq_seen_ = true;
      file_.sweep = Sweep{};
      file_.sweep.line = line.number;
      section_ = Section::kFreq;
    } else if (keyword == format::kStatCheck) {
      if (file_.stat)
        Fail(line.number,
             "second STAT section (the first is at line " + std::to_string(file_.stat->line) + ")");
      file_.stat = StatCheck{};
      file_.stat->line = line.number;
      section_ = Section::kStat;
    } else if (keyword == format::kEnd) {
      Fail(line.number, "END outside a BLK, FREQ or STAT section");
    } else {
      Fail(line.number,
           "unknown line '" + std::string(line.text) + "': expected BLK, FREQ, STAT or a comment");
    }
  }

  // Each section handler calls this first. A forgotten END is thus reported with the line that
  // opened the section, where STAT would otherwise take "BLK" for the name of its block.
  void RefuseNestedSection(const Line& line, const std::string& keyword) {
    if (keyword == format::kBlock || keyword == format::kFrequencies ||
        keyword == format::kStatCheck)
      Fail(line.number, keyword + " inside the section opened at line " +
                            std::to_string(section_line_) + " (missing END?)");
  }

  void TakeBlockLine(const Line& line, std::string_view body, const std::string& keyword) {
    RefuseNestedSection(line, keyword);
    Block& block = file_.blocks.back();
    if (keyword == format::kEnd) {
      // Lines count from 1, so a closing_line of 0 means that the closing line has not been read.
      if (block.closing_line == 0)
        Fail(line.number, "block ends without its closing line 'NAME : 2POR input output'");
      section_ = Section::kTop;
      return;
    }
    // Comes before the test for a colon, so a second closing line is refused here as well.
    if (block.closing_line != 0)
      Fail(line.number, "part after the closing line of block " + block.name + " (line " +
                            std::to_string(block.closing_line) + ")");
    // A colon anywhere marks the closing line, whatever the first word is; a part line therefore
    // cannot hold one.
    if (body.find(':') != std::string_view::npos) return TakeClosingLine(line, body, block);
    block.parts.push_back(ReadPart(line, body, keyword));
  }

  void TakeClosingLine(const Line& line, std::string_view body, Block& block) {
    // "F1 : 2POR 1 4" splits into the name F1 and the three words 2POR, 1 and 4. The sizes are
    // tested before rest[0] is read.
    std::size_t colon = body.find(':');
    std::vector<std::string> name = SplitWords(body.substr(0, colon));
    std::vector<std::string> rest = SplitWords(body.substr(colon + 1));
    if (name.size() != 1 || rest.size() != 3 || !SameWord(rest[0], format::kTwoPort))
      Fail(line.number, "unreadable closing line: expected 'NAME : 2POR input output'");
    // Names are told apart regardless of case; one look-up per block keeps
    // a file of many blocks linear.
    auto [first, added] = block_lines_.emplace(Upper(name[0]), block.line);
    // emplace leaves an existing entry as it is, so first->second still gives the line of the
    // earlier block.
    if (!added)
      Fail(line.number, "second block named " + name[0] + " (the first opens at line " +
                            std::to_string(first->second) + ")");
    CheckNode(line, rest[1]);
    CheckNode(line, rest[2]);
    if (rest[1] == rest[2])
      Fail(line.number, "block input and output are the same node " + rest[1]);
    block.name = name[0];
    block.input = CanonicalNode(rest[1]);
    block.output = CanonicalNode(rest[2]);
    block.closing_line = line.number;
  }

  // A node is a number, or a name that starts with a letter; anything else
  // is a typing slip, caught here rather than as a node that connects to
  // nothing further on.
  void CheckNode(const Line& line, const std::string& node) const {
    // The cast is needed because isalpha and isdigit are undefined for negative values, which a
    // plain char can hold for bytes above 127.
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // "12" passes as a number and "out_1" as a name, while "1a" and "_x" are neither. The node
    // must not be empty, since front() is read next; callers pass words of a split line.
    bool number = std::all_of(node.begin(), node.end(), digit);
    bool name = letter(node.front()) && std::all_of(node.begin(), node.end(), [&](char c) {
                  return letter(c) || digit(c) || c == '_';
                });
    if (!number && !name)
      Fail(line.number, "bad node '" + node + "': a node is a number (digits only) or a name " +
                            "(a letter, then letters, digits or _)");
  }

  // Ground may be written 0 or 00; other names are kept as written.
  static std::string CanonicalNode(const std::string& name) {
    // Only names made wholly of zeros are folded together: 00 becomes 0, but 07 and 7 remain two
    // different nodes.
    if (name.find_first_not_of('0') == std::string::npos) return "0";
    return name;
  }

  // Splits "#UD 5%#" off the end of a line; returns the tolerance as a fraction.
  double TakeToleranceTag(const Line& line, std::string_view& body) const {
    std::size_t open = body.find('#');
    // A tag must state more than 0 percent, so a result of 0 can only mean that there was none.
    // The op-amp and short readers rely on this to refuse a tag.
    if (open == std::string_view::npos) return 0;
    std::size_t close = body.find('#', open + 1);
    if (close == std::string_view::npos)
      Fail(line.number, "tolerance tag without its closing '#' (expected #UD p%#)");
    if (!Trim(body.substr(close + 1)).empty()) Fail(line.number, "text after the tolerance tag");
    std::string tag;
    // Blanks are dropped, so "UD 5%" and "U D 5 %" both become "UD5%".
    for (char c : body.substr(open + 1, close - open - 1))
      if (c != ' ' && c != '\t') tag += c;
    tag = Upper(tag);
    if (tag.size() < 4 || tag.substr(0, 2) != "UD" || tag.back() != '%')
      Fail(line.number, "unreadable tolerance tag '" +
                            std::string(body.substr(open, close - open + 1)) +
                            "': expected #UD p%# (uniform within plus or minus p percent)");
    // Drops the two letters in front and the percent sign behind: "UD5%" has 4 characters, so one
    // is taken from index 2, giving "5" and a result of 0.05.
    auto percent = ParseNumber(tag.substr(2, tag.size() - 3));
    if (!percent || *percent <= 0 || *percent >= 100)
      Fail(line.number, "tolerance must be a percentage above 0 and below 100");
    // body belongs to the caller, which goes on to split it into words; without the cut, the tag
    // would be joined to the value as if it were a unit.
    body = Trim(body.substr(0, open));
    return *percent / 100;
  }

  // "R = 1000" and "R= 1000" both become the word "R=1000": blanks around
  // "=" are dropped. (A value such as 1k is refused later, as unreadable.)
  static std::vector<std::string> WordsJoinedAtEquals(std::string_view body) {
    std::string joined;
    for (std::size_t i = 0; i < body.size(); ++i) {
      char c = body[i];
      if (c == '\t') c = ' ';
      if (c == ' ') {
        // In a run of blanks each one looks ahead to the same next character, so the whole run
        // before "=" goes. The test after it drops the run that follows "=".
        std::size_t next = body.find_first_not_of(" \t", i);
        if (next != std::string_view::npos && body[next] == '=') continue;
        if (!joined.empty() && joined.back() == '=') continue;
      }
      joined += c;
    }
    // "C=22 nF": a word after a value, without an "=" of its own, is its unit.
    std::vector<std::string> words;
    for (std::string& word : SplitWords(joined)) {
      // "CAP 1 2 C = 22 nF" is first joined to "CAP 1 2 C=22 nF" and then gives four words, the
      // last being "C=22 nF". ReadPassive counts on this when it asks for exactly four.
      if (!words.empty() && words.back().find('=') != std::string::npos &&
          word.find('=') == std::string::npos)
        words.back() += " " + word;
      else
        words.push_back(std::move(word));
    }
    return words;
  }

  struct Setting {
    std::string key, value;
  };
  Setting SplitSetting(const Line& line, const std::string& word) const {
    // The split is at the first "=", and an "=" in front has no key. An empty value, as in "R=",
    // is passed on to the number parser.
    std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
      Fail(line.number, "expected KEY=value, found '" + word + "'");
    return {Upper(word.substr(0, eq)), word.substr(eq + 1)};
  }

  double PositiveNumber(const Line& line, const std::string& text, const std::string& what) const {
    auto value = ParseNumber(text);
    if (!value) Fail(line.number, "unreadable " + what + " '" + text + "'");
    if (*value <= 0) Fail(line.number, what + " must be greater than 0, found " + text);
    return *value;
  }

  // A frequency of the sweep or the check, within the solver's range.
  double Frequency(const Line& line, const std::string& text, const std::string& what) const {
    double hz = PositiveNumber(line, text, what);
    // Refused while the line is known, so a frequency out of range is reported where it was
    // written.
    if (!InSolvableRange(hz))
      Fail(line.number, what + " " + text + " Hz lies outside " + SolvableRangeText());
    return hz;
  }

  double PositiveValue(const Line& line, const std::string& text, Unit unit,
                       const std::string& what) const {
    // Takes a suffix and the given unit, unlike PositiveNumber, which the sweep and the check use
    // for their frequencies.
    auto value = ParsePartValue(text, unit);
    if (!value)
      Fail(line.number,
           "unreadable " + what + " '" + text + "': expected a number with an optional suffix " +
               "(T, G, MEG, K, M for milli, U, N, P, F for femto), e.g. 4.7k, 4k7 or 10nF");
    if (*value <= 0) Fail(line.number, what + " must be greater than 0, found " + text);
    return *value;
  }

  // A value that reads but is unlikely, said with its line; the run goes on.
  void WarnOfUnlikelyValue(const Line& line, const std::string& word, double value, Unit unit,
                           ValueUse use) {
    // Callers pass a word that SplitSetting has already accepted, so an "=" is present and the
    // view starts at the value; the view is valid only as long as word is.
    const std::string_view text = std::string_view(word).substr(word.find('=') + 1);
    if (auto warning = UnlikelyValueWarning(word, text, value, unit, use))
      file_.warnings.push_back({line.number, *warning});
  }

  // A part line of a block, read by its keyword.
  Part ReadPart(const Line& line, std::string_view body, const std::string& keyword) {
    Part part;
    part.line = line.number;
    // The tag has a blank of its own, so it must come off the line before the words are split.
    double tolerance = TakeToleranceTag(line, body);
    std::vector<std::string> words = WordsJoinedAtEquals(body);
    if (keyword == format::kResistor || keyword == format::kCapacitor) {
      ReadPassive(line, words, keyword, tolerance, part);
    } else if (keyword == format::kOpAmp) {
      ReadOpAmp(line, words, keyword, tolerance, part);
    } else if (keyword == format::kShort) {
      ReadShort(line, words, keyword, tolerance, part);
    } else {
      Fail(line.number,
           "unknown part '" + keyword + "': expected RES, CAP, OPA, SHO or the closing line");
    }
    // Runs after the readers, which have filled at least two nodes by then. An op-amp is let
    // through because its first two nodes are inverting input and output, which a voltage follower
    // joins.
    if (part.kind != PartKind::kOpAmp && part.nodes[0] == part.nodes[1])
      Fail(line.number, keyword + " has both ends on node " + part.nodes[0]);
    return part;
  }

  // The `count` words after the keyword are the part's nodes, before any value.
  void ReadNodes(const Line& line, const std::vector<std::string>& words,
                 const std::string& keyword, std::size_t count, Part& part) const {
    // words[0] is the keyword, hence one word more than there are nodes.
    if (words.size() < count + 1)
      Fail(line.number, keyword + " needs " + std::to_string(count) + " nodes");
    for (std::size_t i = 1; i <= count; ++i) {
      // "RES 1 R=100" has enough words, but the second node is missing; this names that fault,
      // where CheckNode would complain of a bad node.
      if (words[i].find('=') != std::string::npos)
        Fail(line.number, keyword + " needs " + std::to_string(count) + " nodes before its values");
      CheckNode(line, words[i]);
      part.nodes.push_back(CanonicalNode(words[i]));
    }
  }

  // "RES a b R=value" or "CAP a b C=value", the one kind of part that may vary.
  void ReadPassive(const Line& line, const std::vector<std::string>& words,
                   const std::string& keyword, double tolerance, Part& part) {
    part.kind = keyword == format::kResistor ? PartKind::kResistor : PartKind::kCapacitor;
    ReadNodes(line, words, keyword, 2, part);
    const char* key = keyword == format::kResistor ? "R" : "C";
    // ReadNodes has already refused a line with too few nodes, so this catches a missing value or
    // words too many.
    if (words.size() != 4) Fail(line.number, keyword + " expects two nodes and " + key + "=value");
    Setting setting = SplitSetting(line, words[3]);
    if (setting.key != key)
      Fail(line.number, keyword + " expects " + key + "=value, found '" + words[3] + "'");
    part.value = keyword == format::kResistor
                     ? PositiveValue(line, setting.value, Unit::kOhm, "resistance")
                     : PositiveValue(line, setting.value, Unit::kFarad, "capacitance");
    part.tolerance = tolerance;
    WarnOfUnlikelyValue(line, words[3], part.value,
                        part.kind == PartKind::kResistor ? Unit::kOhm : Unit::kFarad,
                        ValueUse::kFilterPart);
  }

  // "OPA inv out noninv A=gain", with R1=, R2=, GBW=, CIN=, EN=, IN=, FCE=,
  // FCI= and SR= in any order.
  void ReadOpAmp(const Line& line, const std::vector<std::string>& words,
                 const std::string& keyword, double tolerance, Part& part) {
    part.kind = PartKind::kOpAmp;
    if (tolerance != 0) Fail(line.number, "an op-amp takes no tolerance tag");
    ReadNodes(line, words, keyword, 3, part);
    bool gain_seen = false;
    // Settings are read from the fifth word on, after the keyword and three nodes. One given twice
    // keeps its later value.
    for (std::size_t i = 4; i < words.size(); ++i)
      if (ReadOpAmpSetting(line, words[i], part)) gain_seen = true;
    if (!gain_seen) Fail(line.number, "op-amp without its gain A=");
  }

  // An op-amp's values that must lie above 0, each read as a part value
  // (a suffix and, where it has one, its unit), times `scale` into SI units.
  struct OpAmpQuantity {
    // The pointer to member says which entry of Part the row fills, so a single loop can serve
    // every key in the table.
    const char* key;
    Unit unit;
    const char* what;
    double Part::*field;
    double scale;
  };
  // A new row is enough to have a key read, but the message listing the expected keys is written
  // out separately and must be extended with it. As an example of scale, a slew rate read as 13 is
  // stored as 1.3e7 V/s.
  static constexpr OpAmpQuantity kOpAmpQuantities[] = {
      {"CIN", Unit::kFarad, "op-amp input capacitance CIN", &Part::input_capacitance, 1},
      {"EN", Unit::kNone, "op-amp input voltage noise EN", &Part::noise_voltage, 1},
      {"IN", Unit::kNone, "op-amp input current noise IN", &Part::noise_current, 1},
      {"FCE", Unit::kHertz, "op-amp voltage noise corner FCE", &Part::noise_voltage_corner, 1},
      {"FCI", Unit::kHertz, "op-amp current noise corner FCI", &Part::noise_current_corner, 1},
      // Data sheets give V/us.
      {"SR", Unit::kVoltPerMicrosecond, "op-amp slew rate SR", &Part::slew_rate, 1e6},
  };

  // A noise density no op-amp has: nearly always a suffix left out.
  void WarnOfUnlikelyNoise(const Line& line, const std::string& word, double Part::*field,
                           const Part& part) {
    // The field is compared so that only the setting just read can warn; otherwise an EN= too
    // large would be reported again with each table setting after it. EN=4 reads as 4 V/sqrt(Hz)
    // and warns, while 4n lies below 1e-6.
    if (field == &Part::noise_voltage && part.noise_voltage > 1e-6)
      file_.warnings.push_back(
          {line.number, word + " reads as " + ShortText(part.noise_voltage) +
                            " V/sqrt(Hz), above 1 uV/sqrt(Hz) (4n is 4 nV/sqrt(Hz))"});
    if (field == &Part::noise_current && part.noise_current > 1e-9)
      file_.warnings.push_back(
          {line.number, word + " reads as " + ShortText(part.noise_current) +
                            " A/sqrt(Hz), above 1 nA/sqrt(Hz) (0.5p is 0.5 pA/sqrt(Hz))"});
  }

  // One "KEY=value" of an op-amp; true when it was the gain A.
  bool ReadOpAmpSetting(const Line& line, const std::string& word, Part& part) {
    Setting setting = SplitSetting(line, word);
    // The op-amp's own dynamics: GBW in hertz, with a suffix and unit as a
    // CAP value takes them.
    if (setting.key == "GBW") {
      part.gain_bandwidth =
          PositiveValue(line, setting.value, Unit::kHertz, "op-amp gain-bandwidth GBW");
      WarnOfUnlikelyValue(line, word, part.gain_bandwidth, Unit::kHertz, ValueUse::kOther);
      return false;
    }
    for (const OpAmpQuantity& quantity : kOpAmpQuantities) {
      if (setting.key != quantity.key) continue;
      // quantity.field binds before ".*", so this writes the Part entry that the row points to.
      part.*quantity.field =
          PositiveValue(line, setting.value, quantity.unit, quantity.what) * quantity.scale;
      if (quantity.field == &Part::input_capacitance)
        WarnOfUnlikelyValue(line, word, part.input_capacitance, Unit::kFarad, ValueUse::kOther);
      WarnOfUnlikelyNoise(line, word, quantity.field, part);
      return false;
    }
    // Keys not handled above are A, R1, R2 or unknown. The value is parsed before the key is
    // judged, so an unknown key with an unreadable value is reported as unreadable.
    const Unit unit = setting.key == "A" ? Unit::kNone : Unit::kOhm;
    auto value = ParsePartValue(setting.value, unit);
    if (!value) Fail(line.number, "unreadable op-amp value '" + word + "'");
    if (setting.key == "A") {
      // Returning true for A alone is what lets ReadOpAmp tell that the gain was given.
      if (*value <= 0) Fail(line.number, "op-amp gain A must be greater than 0");
      part.value = *value;
      WarnOfUnlikelyValue(line, word, part.value, unit, ValueUse::kOther);
      return true;
    }
    if (setting.key != "R1" && setting.key != "R2")
      Fail(line.number, "unknown op-amp value '" + word +
                            "': expected A=, R1=, R2=, GBW=, CIN=, EN=, IN=, FCE=, FCI= or SR=");
    // Zero is allowed here, which is why PositiveValue is not used: an R1 of 0 means absent and an
    // R2 of 0 an ideal output.
    if (*value < 0) Fail(line.number, "op-amp resistance " + setting.key + " must not be negative");
    (setting.key == "R1" ? part.input_resistance : part.output_resistance) = *value;
    WarnOfUnlikelyValue(line, word, *value, unit, ValueUse::kOther);
    return false;
  }

  // "SHO a b": two nodes joined, nothing more.
  void ReadShort(const Line& line, const std::vector<std::string>& words,
                 const std::string& keyword, double tolerance, Part& part) const {
    part.kind = PartKind::kShort;
    if (tolerance != 0) Fail(line.number, "a short takes no tolerance tag");
    ReadNodes(line, words, keyword, 2, part);
    // Too few nodes were refused by ReadNodes, so only extra words, such as a value, fail here.
    if (words.size() != 3) Fail(line.number, "SHO expects two nodes only");
  }

  void TakeFreq(const Line& line, const std::vector<std::string>& words,
                const std::string& keyword) {
    RefuseNestedSection(line, keyword);
    Sweep& sweep = file_.sweep;
    if (keyword == format::kEnd) {
      // Either an ESTP line or one single frequency is enough to close the section.
      if (!sweep.has_range && sweep.extra.empty())
        Fail(line.number, "FREQ section without any frequency");
      section_ = Section::kTop;
      return;
    }
    if (keyword == format::kSweepRange) {
      if (sweep.has_range) Fail(line.number, "second ESTP line in the FREQ section");
      if (words.size() != 4) Fail(line.number, "ESTP expects start, stop and number of points");
      sweep.start = Frequency(line, words[1], "start frequency");
      sweep.stop = Frequency(line, words[2], "stop frequency");
      auto points = ParseNumber(words[3]);
      // The value is known to be whole and at most 100000 before the cast to int below, so the
      // cast loses nothing.
      if (!points || *points != std::floor(*points) || *points < 2 || *points > 100000)
        Fail(line.number, "number of sweep points must be a whole number from 2 to 100000");
      // Equal frequencies are refused too, so a range that was read has a width above 0.
      if (sweep.stop <= sweep.start)
        Fail(line.number, "ESTP stop frequency must lie above the start frequency");
      sweep.points = static_cast<int>(*points);
      sweep.has_range = true;
      return;
    }
    for (const std::string& word : words) {
      // Parsed once here only to choose the message: a stray word is called an unknown line, while
      // a number that is negative or out of range is reported by Frequency. A line may hold
      // several frequencies; they keep their order, duplicates included.
      if (!ParseNumber(word))
        Fail(line.number, "unknown line in FREQ section: expected ESTP, a frequency or END");
      sweep.extra.push_back(Frequency(line, word, "frequency"));
    }
  }

  void TakeStat(const Line& line, std::string_view body, const std::string& keyword) {
    RefuseNestedSection(line, keyword);
    // TakeTop creates the check before it enters this section, so the optional holds a value here.
    StatCheck& stat = *file_.stat;
    if (keyword == format::kEnd) {
      if (stat.block.empty())
        Fail(line.number, "STAT section without the name of the block to check");
      if (stat.windows.empty())
        Fail(line.number, "STAT section without a line 'F = f MVG3= lo dB, hi dB'");
      section_ = Section::kTop;
      return;
    }
    // An empty name means that no line of the section has been taken yet: the first one names the
    // block, and those after it are windows.
    if (stat.block.empty()) {
      std::vector<std::string> words = SplitWords(body);
      if (words.size() != 1)
        Fail(line.number, "the first STAT line names one block (remarks go after ';')");
      stat.block = words.front();
      // Moves from the STAT line to the line with the name, where Finish reports a block that does
      // not exist.
      stat.line = line.number;
      return;
    }
    stat.windows.push_back(ReadWindow(line, body));
  }

  // "F = 1000 MVG3= 16dB, 18dB", blanks anywhere, keywords in any case.
  Window ReadWindow(const Line& line, std::string_view body) const {
    std::string text;
    for (char c : body)
      if (c != ' ' && c != '\t') text += c;
    // Keywords are searched in the upper-cased copy and values cut from text at the same
    // positions, so both must have the same length.
    std::string upper = Upper(text);
    const std::string expected = "expected 'F = frequency MVG3= low dB, high dB'";
    const std::string trace = std::string(format::kGainTrace) + "=";
    std::size_t mvg = upper.find(trace);
    // rfind with position 0 only tests the start of the line, so "F=" must come first.
    if (upper.rfind("F=", 0) != 0 || mvg == std::string::npos)
      Fail(line.number, "unreadable check line: " + expected);
    // Searched from the trace name on, so a comma inside the frequency is not taken for the one
    // between the limits.
    std::size_t comma = upper.find(',', mvg);
    if (comma == std::string::npos) Fail(line.number, "unreadable check line: " + expected);
    auto decibels = [&](std::string part) -> double {
      // The unit may be left out, and "dB" alone is not cut to an empty text. The sign is not
      // tested, as a gain limit may lie at or below 0 dB.
      if (part.size() > 2 && Upper(part.substr(part.size() - 2)) == "DB")
        part.resize(part.size() - 2);
      auto value = ParseNumber(part);
      if (!value) Fail(line.number, "unreadable gain limit '" + part + "': " + expected);
      return *value;
    };
    Window window;
    window.line = line.number;
    // "F=1000MVG3=16dB,18dB" has the trace at 6 and the comma at 15: 4 characters from index 2
    // give 1000, 4 from index 11 give 16dB, and the rest from 16 gives 18dB.
    window.frequency = Frequency(line, text.substr(2, mvg - 2), "check frequency");
    window.low_db = decibels(text.substr(mvg + trace.size(), comma - mvg - trace.size()));
    window.high_db = decibels(text.substr(comma + 1));
    // Equal limits are accepted and leave a window of a single value.
    if (window.low_db > window.high_db) Fail(line.number, "lower gain limit above the upper one");
    return window;
  }

  void Finish(int last_line) {
    // Tested before the other checks, so a file cut off in the middle is reported as a missing END
    // at the line that opened the section.
    if (section_ != Section::kTop) {
      const char* names[] = {"", format::kBlock, format::kFrequencies, format::kStatCheck};
      Fail(section_line_, std::string(names[static_cast<int>(section_)]) + " section without END");
    }
    if (file_.blocks.empty()) Fail(last_line, "no circuit block (BLK ... END) in the file");
    if (!freq_seen_) {
      // The writer's fixed sweep stands in when a person has removed FREQ.
      file_.sweep.has_range = true;
      file_.sweep.start = format::kSweepStartHz;
      file_.sweep.stop = format::kSweepStopHz;
      file_.sweep.points = format::kSweepPoints;
      // The default sweep gains the header's cutoff as a point of its own, if the comments gave
      // one.
      if (file_.header.fc > 0) file_.sweep.extra.push_back(file_.header.fc);
    }
    // Checked only now because a STAT section may stand before the block it names; find ignores
    // case.
    if (file_.stat && !file_.find(file_.stat->block))
      Fail(file_.stat->line,
           "STAT names block " + file_.stat->block + ", which the file does not define");
  }

  CircuitFile file_;
  std::unordered_map<std::string, int> block_lines_;  // upper-cased name: its BLK line
  Section section_ = Section::kTop;
  // While section_ is kTop, this is just the last top-level line taken.
  int section_line_ = 0;
  bool freq_seen_ = false;
};

}  // namespace

// The result keeps its names and messages in strings of its own, so text need not outlive the
// call; name is used for messages and stored as the file's name.
CircuitFile ReadCircuit(std::string_view text, const std::string& name) {
  return Reader(name).Read(text);
}

}  // namespace morvane::sim
