// Any bytes as one answer line: the text rules, the number rules and the
// choice letter must never crash, and each keeps its promises.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ask/choice_letter.h"
#include "ask/read_number_answer.h"
#include "ask/read_text_answer.h"
#include "fuzz/fuzz_check.h"
#include "platform/utf8.h"

namespace morvane {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool AllBlank(std::string_view text) {
  for (char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!IsBlank(c)) out += c;
  }
  return out;
}

// A quoted answer is the text between the quotes as typed; only blanks may
// follow the closing one, and without one the rest of the line counts.
void CheckQuotedAnswer(std::string_view after_quote, const std::optional<std::string>& answer) {
  const std::size_t closing = after_quote.find('"');
  const bool readable = closing == kNone || AllBlank(after_quote.substr(closing + 1));
  FuzzCheck(answer.has_value() == readable,
            "a quoted line is unreadable exactly when text follows its closing quote");
  if (!answer) return;
  FuzzCheck(*answer == after_quote.substr(0, closing),
            "a quoted answer is everything between the quotes, unchanged");
}

// An unquoted answer is the line without its leading blanks and trailing
// spaces (a tab at the end is kept as typed); a comma would start a second
// answer.
void CheckPlainAnswer(std::string_view line, std::size_t start,
                      const std::optional<std::string>& answer) {
  const bool has_comma = line.find(',') != kNone;
  FuzzCheck(answer.has_value() != has_comma,
            "an unquoted line is unreadable exactly when it holds a comma");
  if (!answer) return;
  if (start == kNone) {
    FuzzCheck(answer->empty(), "a line of blanks gives the empty text");
    return;
  }
  FuzzCheck(!answer->empty() && answer->back() != ' ', "the answer has no trailing space");
  FuzzCheck(line.substr(start, answer->size()) == *answer,
            "the answer starts at the first non-blank, unchanged");
  const std::string_view after = line.substr(start + answer->size());
  FuzzCheck(after.find_first_not_of(' ') == kNone, "only spaces follow the answer");
}

void CheckTextAnswer(std::string_view line) {
  const std::optional<std::string> answer = ReadTextAnswer(line);
  const std::size_t start = line.find_first_not_of(" \t");
  if (start != kNone && line[start] == '"') {
    CheckQuotedAnswer(line.substr(start + 1), answer);
  } else {
    CheckPlainAnswer(line, start, answer);
  }
}

// The same number in the form the C library reads: "&H" becomes "0x", the
// exponent letter D becomes e, a type suffix goes. Octal has no C form here.
std::optional<std::string> CLibraryForm(std::string text) {
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h'))
    return "0x" + text.substr(2);
  if (!text.empty() && text[0] == '&') return std::nullopt;
  if (!text.empty() && std::string_view("!#%&").find(text.back()) != kNone) text.pop_back();
  for (char& c : text) {
    if (c == 'D' || c == 'd') c = 'e';
  }
  return text;
}

// Octal digits after "&", "&O" or "&o" whose value fits 63 bits, or nothing.
std::optional<std::uint64_t> ShortOctal(std::string_view text) {
  text.remove_prefix(1);
  if (!text.empty() && (text[0] == 'O' || text[0] == 'o')) text.remove_prefix(1);
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  if (text.empty() || text.size() > 21) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '7') return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// glibc's strtof rounds correctly, in both bases and for any length; the
// reader must land on the same float, or overflow exactly when it does.
void CheckAgainstCLibrary(const std::string& text, const NumberAnswer& answer) {
  if (text.empty()) return;
  if (text[0] == '&' && text.size() > 1 && text[1] != 'H' && text[1] != 'h') {
    const std::optional<std::uint64_t> octal = ShortOctal(text);
    if (octal) {
      FuzzCheck(answer.reading == NumberReading::kNumber,
                "an octal number of up to 63 bits is readable");
      FuzzCheck(answer.value == static_cast<float>(*octal),
                "an octal number rounds to the nearest float");
    }
    return;
  }
  const std::optional<std::string> c_form = CLibraryForm(text);
  if (!c_form || c_form->empty()) return;
  errno = 0;
  char* end = nullptr;
  const float expected = std::strtof(c_form->c_str(), &end);
  const bool whole = end == c_form->c_str() + c_form->size();
  if (answer.reading == NumberReading::kNumber) {
    FuzzCheck(whole, "a number the reader takes is a number to the C library too");
    FuzzCheck(answer.value == expected, "the value is the float nearest to the number typed");
  } else if (answer.reading == NumberReading::kOverflow) {
    FuzzCheck(whole && std::isinf(expected), "overflow only beyond the single range");
  } else if (answer.reading == NumberReading::kUnreadable) {
    // A plain decimal that the C library reads in full is readable here too.
    const bool plain_decimal = text[0] != '&' &&
                               c_form->find_first_not_of("0123456789.eE+-") == kNone &&
                               std::string_view("%&").find(text.back()) == kNone;
    FuzzCheck(!(plain_decimal && whole), "a plain decimal number is never unreadable");
  }
}

void CheckNumberAnswer(std::string_view line) {
  const NumberAnswer answer = ReadNumberAnswer(line);
  const std::string text = WithoutBlanks(line);
  if (answer.reading == NumberReading::kNumber) {
    FuzzCheck(std::isfinite(answer.value), "a number answer is finite");
    FuzzCheck(!(answer.value == 0.0f && std::signbit(answer.value)), "zero is never negative zero");
  } else {
    FuzzCheck(answer.value == 0.0f, "a rejected line carries no value");
  }
  if (text.empty()) {
    FuzzCheck(answer.reading == NumberReading::kNumber && answer.value == 0.0f,
              "a blank line reads as 0");
  }
  if (answer.reading == NumberReading::kTypeMismatch) {
    FuzzCheck(text.back() == '%' || text.back() == '&',
              "only % and & suffixes give a type mismatch");
  }
  CheckAgainstCLibrary(text, answer);
}

bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first character of `text` when it is valid UTF-8 of two bytes or more
// (by the keyboard decoder's rules); empty otherwise.
std::string_view ValidMultiByteCharacter(std::string_view text) {
  utf8::Decoder decoder;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && !IsContinuation(text[i])) return {};
    if (decoder.Feed(static_cast<unsigned char>(text[i])))
      return i == 0 ? "" : text.substr(0, i + 1);
    if (!decoder.InCharacter()) return {};
  }
  return {};
}

// The promises of a choice letter: at most one character; leading blanks
// gone; the rest as typed but a to z in upper case; a first character of
// several bytes kept whole.
void CheckChoiceLetter(std::string_view answer) {
  const std::string letter = ChoiceLetter(answer);
  const std::size_t first = answer.find_first_not_of(' ');
  if (first == kNone) {
    FuzzCheck(letter.empty(), "an answer of blanks gives no letter");
    return;
  }
  const std::string_view typed = answer.substr(first);
  FuzzCheck(!letter.empty(), "an answer with more than blanks gives a letter");
  FuzzCheck(utf8::CountCharacters(letter) <= 1, "the letter is at most one character");
  FuzzCheck(letter.size() <= typed.size(), "the letter is no longer than the answer");
  for (std::size_t i = 0; i < letter.size(); ++i) {
    FuzzCheck(!IsLowerAscii(letter[i]), "no letter a to z is left in lower case");
    const bool same = letter[i] == typed[i];
    const bool raised = IsLowerAscii(typed[i]) && letter[i] == typed[i] - 'a' + 'A';
    FuzzCheck(same || raised, "the letter is the answer's start with only a to z raised");
  }
  if (static_cast<unsigned char>(typed[0]) < 0x80) {
    FuzzCheck(letter.size() == 1, "an ASCII first character is one byte");
  }
  const std::string_view whole = ValidMultiByteCharacter(typed);
  if (!whole.empty())
    FuzzCheck(letter == whole, "a first character of several bytes is kept whole");
}

}  // namespace
}  // namespace morvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  morvane::CheckTextAnswer(line);
  morvane::CheckNumberAnswer(line);
  morvane::CheckChoiceLetter(line);
  if (const std::optional<std::string> answer = morvane::ReadTextAnswer(line))
    morvane::CheckChoiceLetter(*answer);
  return 0;
}
