#include "values/print_item.h"

#include <string>

#include "format/number_text.h"
#include "platform/console.h"
#include "platform/utf8.h"

namespace morvane {
namespace {

// Console only: an item that does not fit in the rest of the line starts a new
// one, unless the line is still empty (a new line would not give more room).
void StartLineIfItemDoesNotFit(PrintChannel& channel, std::string_view text) {
  if (!channel.HasWidthLimit() || channel.Column() == 0) return;
  constexpr int kNeverFits = 256;
  // Characters as the console shows them: the gain question's ≥ sign is one.
  const auto length = static_cast<int>(utf8::CountCharacters(text));
  const int left = Console::kWidth - channel.Column();
  if (length >= kNeverFits || length > left) channel.EndLine();
}

void MoveToNextZone(PrintChannel& channel) {
  const int column = channel.Column();
  const int blanks = PrintChannel::kZoneWidth - column % PrintChannel::kZoneWidth;
  // The console keeps a whole zone free at the right edge: a zone that would
  // leave less than 14 columns after it is not used, the line ends instead.
  if (channel.HasWidthLimit() && column + blanks + PrintChannel::kZoneWidth > Console::kWidth) {
    channel.EndLine();
    return;
  }
  channel.Write(std::string(static_cast<size_t>(blanks), ' '));
}

void ApplySeparator(PrintChannel& channel, Separator separator) {
  switch (separator) {
    case Separator::kAdjacent:
      return;
    case Separator::kNextZone:
      MoveToNextZone(channel);
      return;
    case Separator::kEndOfLine:
      channel.EndLine();
      return;
  }
}

}  // namespace

void PrintText(PrintChannel& channel, std::string_view text, Separator separator) {
  StartLineIfItemDoesNotFit(channel, text);
  channel.Write(text);
  ApplySeparator(channel, separator);
}

void PrintNumber(PrintChannel& channel, float value, Separator separator) {
  PrintText(channel, format::NumberText(value) + " ", separator);
}

void PrintInteger(PrintChannel& channel, std::int16_t value, Separator separator) {
  PrintText(channel, format::NumberText(value) + " ", separator);
}

void TextFileChannel::Write(std::string_view text) {
  text_.append(text);
  for (const char c : text) {
    if (c == '\r') {
      column_ = 0;
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      ++column_;
    }
  }
}

void TextFileChannel::EndLine() { Write("\r\n"); }

}  // namespace morvane
