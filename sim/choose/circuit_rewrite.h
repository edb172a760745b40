// The circuit file with some parts' values replaced: every other byte as
// it was, each changed line keeping its own line end.
#pragma once

#include <string>
#include <vector>

namespace morvane::sim {

struct ValueEdit {
  int line = 0;      // 1-based, as the reader numbers lines
  std::string text;  // the new value as written after "R=" or "C=" ("4.7nF", "47000")
};

// Replaces the value word of each edited line and inserts `comment` as a
// line of its own before the first block (after the header, and before the
// title comment that introduces the block, if any), ended like the file's
// first line. Throws std::logic_error when an edited line has no value.
std::string RewriteCircuit(const std::string& text, const std::vector<ValueEdit>& edits,
                           const std::string& comment);

}  // namespace morvane::sim
