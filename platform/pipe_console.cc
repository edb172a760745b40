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
    if (!ReadRawLine(line)) throw EndOfInput{};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t characters = utf8::CountCharacters(line);
    std::size_t kept = utf8::PrefixBytes(line, kMaxLine);
    line.resize(kept);
    // The terminal would ring once for every key it refused.
    std::string echo = line;
    if (characters > static_cast<std::size_t>(kMaxLine)) echo.append(characters - kMaxLine, '\a');
    echo += '\n';
    Put(echo);
    column_.NewLine();
    return line;
  }


  void AwaitAnyKey() override {}

 private:
  // False when the input ended before any character of a line.
  bool ReadRawLine(std::string& line) {
    std::fflush(out_);  // the prompt must be out before the wait
    int c;
    while ((c = std::getc(in_)) != EOF) {
      if (c == '\n') return true;
      line += static_cast<char>(c);
    }
    return !line.empty();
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
