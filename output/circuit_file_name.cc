#include "output/circuit_file_name.h"

namespace morvane {

std::string CircuitFileName(std::string_view answer, std::string_view default_name) {
  const size_t last = answer.find_last_not_of(' ');
  if (last == std::string_view::npos) return std::string(default_name);
  answer = answer.substr(0, last + 1);
  answer.remove_prefix(answer.find_first_not_of(' '));
  std::string name(answer);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (name.find('.') == std::string::npos) name += ".CKT";
  return name;
}

}  // namespace morvane
