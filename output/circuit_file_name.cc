#include "output/circuit_file_name.h"

namespace morvane {

std::string CircuitFileName(std::string_view answer, std::string_view default_name) {
  const size_t last = answer.find_last_not_of(' ');
  if (last == std::string_view::npos) return std::string(default_name);
  answer = answer.substr(0, last + 1);
  answer.remove_prefix(answer.find_first_not_of(' '));
  std::string name(answer);
  // Folders keep the case they were typed in: on this system OUT/ is not out/.
  const size_t slash = name.find_last_of('/');
  const size_t own_name = slash == std::string::npos ? 0 : slash + 1;
  for (size_t i = own_name; i < name.size(); ++i) {
    char& c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A dot anywhere, a folder's included, means the name is already complete.
  // A name ending in "/" names a folder, not a file: it goes on as typed, for
  // the file system to refuse as it refuses any folder, rather than becoming
  // a hidden ".CKT" inside it.
  if (name.find('.') == std::string::npos && name.back() != '/') name += ".CKT";
  return name;
}

}  // namespace morvane
