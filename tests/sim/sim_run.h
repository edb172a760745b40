// What the tests that run morvane-sim as a user does have in common: the
// program in pipe mode, the circuit files they hand it, and the texts it
// writes, cut into blocks or edited.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pipe_run.h"

namespace morvane::sim {

using morvane::testing::ListDirectory;
using morvane::testing::PipeRun;
using morvane::testing::PipeRunOptions;
using morvane::testing::ReadFileBytes;
using morvane::testing::RunWithInput;
using morvane::testing::TemporaryDirectory;
using Arguments = std::vector<std::string>;

// morvane-sim with `arguments` and `input` on its standard input, in pipe mode.
inline PipeRun Sim(const Arguments& arguments, const std::string& input = "") {
  return RunWithInput(MORVANE_SIM_BINARY, input, {}, arguments);
}

inline void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// `text` with its first `from` replaced by `to`; a test that edits a text
// which lacks `from` fails.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The lines of the block that ends with "NAME : 2POR", BLK to END; "" when
// the text has no such block.
inline std::string BlockText(const std::string& text, const std::string& name) {
  const std::size_t closing = text.find("\n" + name + " : 2POR");
  if (closing == std::string::npos) return "";
  const std::size_t open = text.rfind("BLK\r\n", closing);
  const std::size_t end = text.find("END\r\n", closing);
  return text.substr(open, end + 5 - open);
}

}  // namespace morvane::sim
