/*
 * Scans text byte by byte, counting a character at its first byte so that continuation bytes add
 * no column.
 */
#include "platform/console_column.h"

#include "platform/utf8.h"

namespace morvane {

void ConsoleColumn::Advance(std::string_view utf8) {
  for (char c : utf8) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\n' || byte == '\r') {
      on_row_ = 0;
    } else if (byte >= 0x20 && byte != 0x7F && utf8::StartsCharacter(byte)) {
      ++on_row_;
    }
  }
}

}  // namespace morvane
