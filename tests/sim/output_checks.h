// Strict readers of what morvane-sim writes, for tests and the fuzz target:
// each says what is wrong with a text, or nothing when it is valid.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::sim::testing {

// "" when `text` is one JSON value (RFC 8259) with only white space around
// it, its strings valid UTF-8 without raw controls; else the first fault.
std::string JsonProblem(std::string_view text);

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;  // values with entities replaced
  std::string text;                               // character data directly inside
  int depth = 0;                                  // 0 for the root
};

// "" when `text` is a well-formed XML document (a declaration, one root
// element, attributes quoted, entities known, characters allowed, tags
// matched); else the first fault. `elements` gets every element in
// document order.
std::string XmlProblem(std::string_view text, std::vector<XmlElement>* elements = nullptr);

// The records of a CSV text (RFC 4180), or a fault in `problem`.
std::vector<std::vector<std::string>> CsvRecords(std::string_view text, std::string& problem);

}  // namespace morvane::sim::testing
