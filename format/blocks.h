// The blocks of a circuit file: morvane writes one for each value set, and
// both programs know the exact block, which the others are compared with.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvane::format {

inline constexpr char kExactBlock[] = "FILT";        // exact resistor values
inline constexpr char kFivePercentBlock[] = "FSV5";  // standard 5 % (E24) resistors
inline constexpr char kOnePercentBlock[] = "FSV1";   // standard 1 % (E96) resistors

// Whether a block of this name is the exact block; names are told apart
// regardless of case.
constexpr bool IsExactBlockName(std::string_view name) {
  const std::string_view exact = kExactBlock;
  if (name.size() != exact.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != exact[i]) return false;
  }
  return true;
}

// The position of the exact block among a file's blocks, in file order: the
// last one named FILT, else the first block. name_of(block) gives its name.
template <typename Blocks, typename NameOf>
std::size_t ExactBlockIndex(const Blocks& blocks, NameOf name_of) {
  std::size_t exact = 0, position = 0;
  for (const auto& block : blocks) {
    if (IsExactBlockName(name_of(block))) exact = position;
    ++position;
  }
  return exact;
}

}  // namespace morvane::format
