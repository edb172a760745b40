// The name rules on any answer and default: the default up to the first line
// feed, the answer after it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "output/circuit_file_name.h"

namespace morvane {
namespace {

// Splits the input into a default name and a typed answer, and holds the result of CircuitFileName
// against rules worked out here separately. The answer is trimmed of spaces, its last slash and
// any point are looked up, and from these follow the length and the characters the name must have.
// A blank answer is settled first, since the later steps need at least one character that is not a
// space.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void CheckCircuitFileName(std::string_view answer, std::string_view default_name) {
  const std::string name = CircuitFileName(answer, default_name);
  const std::size_t first = answer.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    FuzzCheck(name == default_name, "a blank answer gives the default unchanged");
    return;
  }
  const std::string_view typed = answer.substr(first, answer.find_last_not_of(' ') - first + 1);
  // The file's own name follows the last "/"; the folders before it are kept as typed.
  const std::size_t slash = typed.find_last_of('/');
  const std::size_t own = slash == std::string_view::npos ? 0 : slash + 1;
  const bool has_point = typed.find('.') != std::string_view::npos;
  // A folder ("out/") gets no extension either.
  const bool complete = has_point || typed.back() == '/';
  FuzzCheck(name.size() == typed.size() + (complete ? 0 : 4), "only .CKT is ever added");
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char expected = i < own ? typed[i] : UpperAscii(typed[i]);
    FuzzCheck(name[i] == expected, "only a to z of the file's own name change, to upper case");
  }
  if (!complete) {
    FuzzCheck(name.substr(typed.size()) == ".CKT",
              "a file name without any point gets .CKT");
  }
}

}  // namespace
}  // namespace morvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view default_name = input.substr(0, split);
  // npos + 1 wraps to 0, so without this case an input that has no line feed would serve as the
  // answer as well as the default.
  const std::string_view answer =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  morvane::CheckCircuitFileName(answer, default_name);
  morvane::FuzzCheck(
      default_name.empty() || !morvane::CircuitFileName(answer, default_name).empty(),
      "never an empty name while the default has one");
  return 0;
}
