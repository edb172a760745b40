#include "ask/read_text_answer.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// Only spaces: a tab typed at the end of an answer is kept as typed.
std::string_view WithoutTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The part after the opening quote: taken as typed up to the closing quote,
// which may only be followed by blanks.
std::optional<std::string> ReadQuotedText(std::string_view after_quote) {
  const std::size_t closing = after_quote.find('"');
  if (closing == std::string_view::npos) return std::string(after_quote);
  if (!WithoutLeadingBlanks(after_quote.substr(closing + 1)).empty()) return std::nullopt;
  return std::string(after_quote.substr(0, closing));
}

}  // namespace

std::optional<std::string> ReadTextAnswer(std::string_view line) {
  const std::string_view rest = WithoutLeadingBlanks(line);
  if (!rest.empty() && rest.front() == '"') return ReadQuotedText(rest.substr(1));
  // A comma would start a second answer, and every question takes one.
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(WithoutTrailingSpaces(rest));
}

}  // namespace morvane
