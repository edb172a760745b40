// What the engine tests read back of ngspice's printed tables.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/read/text_util.h"

namespace morvane::sim::testing {

// Rows "index frequency vdb vp" of every table that prints vdb(out_NAME).
inline std::vector<std::pair<double, double>> NgspiceGains(const std::string& output,
                                                           const std::string& block) {
  std::vector<std::pair<double, double>> rows;
  std::istringstream lines(output);
  std::string line, wanted = Upper("vdb(out_" + block + ")");
  bool inside = false;
  while (std::getline(lines, line)) {
    std::vector<std::string> words = SplitWords(line);
    if (words.size() >= 3 && words[0] == "Index") {
      inside = Upper(words[2]) == wanted;
      continue;
    }
    if (!inside || words.size() < 3 || !ParseNumber(words[0])) continue;
    auto f = ParseNumber(words[1]), db = ParseNumber(words[2]);
    if (f && db) rows.emplace_back(*f, *db);
  }
  return rows;
}

}  // namespace morvane::sim::testing
