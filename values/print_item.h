#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

enum class Separator { kAdjacent, kNextZone, kEndOfLine };

// Where print items go: the 80-column console or the circuit file.
class PrintChannel {
 public:
  static constexpr int kZoneWidth = 14;

  virtual ~PrintChannel() = default;
  virtual void Write(std::string_view text) = 0;
  virtual int Column() const = 0;
  // The console's Console::kWidth columns; the file has no width limit.
  virtual bool HasWidthLimit() const = 0;
  virtual void EndLine() = 0;
};

void PrintText(PrintChannel& channel, std::string_view text, Separator separator);
// The number item: NumberText and one blank.
void PrintNumber(PrintChannel& channel, float value, Separator separator);
void PrintInteger(PrintChannel& channel, std::int16_t value, Separator separator);

// The file channel: collects the text in memory, lines ended by CR LF. Its
// column counts characters from 0x20 up since the last carriage return.
class TextFileChannel : public PrintChannel {
 public:
  void Write(std::string_view text) override;
  int Column() const override { return column_; }
  bool HasWidthLimit() const override { return false; }
  void EndLine() override;
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int column_ = 0;
};

}  // namespace morvane
