#include <string>

#include "platform/console.h"
#include "platform/console_column.h"
#include "platform/utf8.h"

namespace morvane {
namespace {

// Answers come from a script or a file. The output is what a terminal would
// show: each answer echoed after its prompt, then a line end.
class PipeConsole final : public Console {
 public:
  PipeConsole(std::FILE* in, std::FILE* out, bool clear_as_form_feed)
      : in_(in), out_(out), clear_as_form_feed_(clear_as_form_feed) {}

  void Write(std::string_view utf8) override {
    column_.Advance(utf8);
    Put(utf8);
  }

  int Column() const override { return column_.Column(kWidth); }

  void ClearScreen() override {
    Put(clear_as_form_feed_ ? "\f" : "\x1b[H\x1b[2J");
    column_.NewLine();
  }

  std::string ReadLine(std::string_view) override {
    std::string line;
    std::size_t characters = 0;
    if (!ReadRawLine(line, characters)) throw EndOfInput{};
    Put(line);
    // The terminal would ring once for every key it refused.
    if (characters > static_cast<std::size_t>(kMaxLine)) RingBells(characters - kMaxLine);
    Put("\n");
    column_.NewLine();
    return line;
  }

  void AwaitAnyKey() override {}

 private:
  // Reads one line, its "\n" and a "\r" before it dropped, and keeps its first
  // kMaxLine characters; `characters` counts them all, so a line without end
  // takes no more memory than a full one. False when the input ended before
  // any character of a line.
  bool ReadRawLine(std::string& line, std::size_t& characters) {
    std::fflush(out_);  // the prompt must be out before the wait
    bool any = false;
    bool carriage_return = false;  // held back: it is dropped before the line end
    int c;
    while ((c = std::getc(in_)) != EOF) {
      any = true;
      if (c == '\n') return true;
      if (carriage_return) Keep('\r', line, characters);
      carriage_return = c == '\r';
      if (!carriage_return) Keep(static_cast<unsigned char>(c), line, characters);
    }
    return any;
  }

  static void Keep(unsigned char byte, std::string& line, std::size_t& characters) {
    if (utf8::StartsCharacter(byte)) ++characters;
    // The bytes of a kept character, its continuation bytes included.
    if (characters <= static_cast<std::size_t>(kMaxLine)) line += static_cast<char>(byte);
  }

  void RingBells(std::size_t count) {
    const std::string block(4096, '\a');
    for (; count > block.size(); count -= block.size()) Put(block);
    Put(std::string_view(block).substr(0, count));
  }

  // Flushed at once: a signal may end the program at any moment.
  void Put(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
    std::fflush(out_);
  }

  std::FILE* in_;
  std::FILE* out_;
  bool clear_as_form_feed_;
  ConsoleColumn column_;
};

}  // namespace

std::unique_ptr<Console> MakePipeConsole(std::FILE* in, std::FILE* out, bool clear_as_form_feed) {
  return std::make_unique<PipeConsole>(in, out, clear_as_form_feed);
}

}  // namespace morvane
