/*
 * Rewrites circuit text line by line, so that whatever is not edited comes out byte for byte. The
 * text is split into bodies and line ends, values are replaced inside the bodies, one comment line
 * is inserted, and the pieces are joined again. Edits go first, because their line numbers count
 * the lines as they stood before the insertion.
 */
#include "sim/choose/circuit_rewrite.h"

#include <stdexcept>

#include "format/keywords.h"
#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

struct Line {
  std::string body, end;  // end: "\r\n", "\n" or "" for a last line without one
};

// Joining every body and end gives back the text exactly, mixed line ends included; a final
// newline adds no empty line after it.
std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    std::size_t stop = newline == std::string::npos ? text.size() : newline;
    Line line;
    line.body = text.substr(start, stop - start);
    bool carriage_return = !line.body.empty() && line.body.back() == '\r';
    if (carriage_return) line.body.pop_back();
    if (carriage_return) line.end.push_back('\r');
    if (newline != std::string::npos) line.end.push_back('\n');
    lines.push_back(line);
    // Without a newline this passes the text's size, which ends the loop.
    start = stop + 1;
  }
  return lines;
}

// The whole value after "R=" or "C=", blanks allowed around the "=": the
// number with its suffix and unit, which may stand a blank apart ("22 k",
// "22 nF"), up to the tolerance tag or the remark.
void ReplaceValue(std::string& body, const std::string& text) {
  std::size_t equals = body.find('=');
  if (equals == std::string::npos) throw std::logic_error("no value on the line: " + body);
  std::size_t first = body.find_first_not_of(" \t", equals + 1);
  std::size_t end = body.find_first_of("#;", equals + 1);
  if (end == std::string::npos) end = body.size();
  if (first == std::string::npos || first >= end)
    throw std::logic_error("no value on the line: " + body);
  // For "R= 22 k #", `first` is 3, `end` 8 and `last` 6: four characters go, and the blank before
  // the tag stays.
  std::size_t last = body.find_last_not_of(" \t", end - 1);
  body.replace(first, last + 1 - first, text);
}

bool Opens(const std::string& body, const char* keyword) {
  std::vector<std::string> words = SplitWords(Trim(body));
  return !words.empty() && SameWord(words.front(), keyword);
}

}  // namespace

std::string RewriteCircuit(const std::string& text, const std::vector<ValueEdit>& edits,
                           const std::string& comment) {
  std::vector<Line> lines = SplitLines(text);
  for (const ValueEdit& edit : edits) {
    if (edit.line < 1 || static_cast<std::size_t>(edit.line) > lines.size())
      throw std::logic_error("no line " + std::to_string(edit.line));
    ReplaceValue(lines[static_cast<std::size_t>(edit.line - 1)].body, edit.text);
  }
  std::size_t at = 0;
  while (at < lines.size() && !Opens(lines[at].body, format::kBlock)) ++at;
  if (at > 0 && at < lines.size()) {
    std::string title(Trim(lines[at - 1].body));
    // A bare "*" is no title, so the comment goes below it.
    if (title.size() > 1 && title.front() == '*') --at;
  }
  std::string end = lines.empty() || lines.front().end.empty() ? "\r\n" : lines.front().end;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{comment, end});
  std::string out;
  for (const Line& line : lines) {
    out.append(line.body);
    out.append(line.end);
  }
  return out;
}

}  // namespace morvane::sim
