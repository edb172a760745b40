/*
 * Checks JSON, XML and CSV texts by hand-written scanning and reports the first fault as a
 * message, an empty message meaning none. The JSON and XML checkers are recursive-descent classes
 * built afresh for one call: a cursor moves forward through the text, and a problem string, once
 * set, ends the work. JSON yields only that verdict, while XML can also fill a caller's list of
 * elements. CSV is a plain loop that returns the records it has cut out. The two classes rely on
 * utf8::DecodeFirst for valid UTF-8 and take a length of 0 as a decoding failure.
 */
#include "tests/sim/output_checks.h"

#include "platform/utf8.h"

namespace morvane::sim::testing {
namespace {

// Value chooses a method by the next byte, and Object and Array call Value again for their
// contents. The methods return no result: a fault shows in problem_, which the loops test before
// going on.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::string Check() {
    // Value stops where the first value ends, so whatever follows is judged here. Comparing at_
    // with the size, instead of testing Peek, also catches a NUL byte after the value.
    Value(0);
    SkipSpace();
    if (problem_.empty() && at_ != text_.size()) Fail("text after the value");
    return problem_;
  }

 private:
  void Fail(const std::string& what) {
    // The first fault wins, so a caller that runs on a little after a failure cannot replace the
    // real cause with a later one.
    if (problem_.empty()) problem_ = what + " at byte " + std::to_string(at_);
  }
  // False after a fault as well as at the end of the text, so Value and String go no further in
  // either case.
  bool More() const { return problem_.empty() && at_ < text_.size(); }
  // The '\0' at the end matches no token, which spares callers a bounds test.
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void SkipSpace() {
    while (at_ < text_.size() &&
           (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
      ++at_;
  }
  bool Take(char c) {
    SkipSpace();
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  void Literal(std::string_view word) {
    // What follows the word is not looked at: of "nullx" the x is left over, and Check rejects it
    // as text after the value.
    if (text_.substr(at_, word.size()) == word)
      at_ += word.size();
    else
      Fail("unknown literal");
  }
  void Value(int depth) {
    // The outermost value has depth 0, so 200 is the deepest allowed. The limit bounds the
    // recursion on deeply nested input.
    if (depth > 200) return Fail("nesting too deep");
    SkipSpace();
    if (!More()) return Fail("a value is missing");
    switch (Peek()) {
      case '{':
        return Object(depth);
      case '[':
        return Array(depth);
      case '"':
        return String();
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      // Every other byte is tried as a number, so "[1,]" fails at its ']' with "a digit is missing
      // at byte 3".
      default:
        return Number();
    }
  }
  void Object(int depth) {
    ++at_;
    // The empty object is settled before the loop because the loop demands a key on each pass;
    // that is also why a '}' right after a comma is refused.
    if (Take('}')) return;
    do {
      SkipSpace();
      if (Peek() != '"') return Fail("a key is not a string");
      String();
      if (!Take(':')) return Fail("':' is missing");
      Value(depth + 1);
    } while (problem_.empty() && Take(','));
    if (problem_.empty() && !Take('}')) Fail("'}' is missing");
  }
  void Array(int depth) {
    ++at_;
    if (Take(']')) return;
    do Value(depth + 1);
    while (problem_.empty() && Take(','));
    if (problem_.empty() && !Take(']')) Fail("']' is missing");
  }
  static bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  void String() {
    ++at_;
    while (More()) {
      const char c = Peek();
      if (c == '"') {
        ++at_;
        return;
      }
      // Where char is signed, bytes from 0x80 up are negative, and without the cast they would
      // count as controls.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a raw control in a string");
      if (c == '\\') {
        const char escaped = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
        if (escaped == 'u') {
          // Offsets 2 to 5 from the backslash are the four hex digits, and the whole escape takes
          // 6 bytes.
          for (std::size_t i = 2; i < 6; ++i)
            if (at_ + i >= text_.size() || !IsHex(text_[at_ + i])) return Fail("a bad \\u escape");
          at_ += 6;
          continue;
        }
        if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos ||
            escaped == '\0')
          return Fail("a bad escape");
        at_ += 2;
        continue;
      }
      char32_t code = 0;
      const std::size_t length = utf8::DecodeFirst(text_.substr(at_), code);
      if (length == 0) return Fail("invalid UTF-8 in a string");
      at_ += length;
    }
    Fail("an unterminated string");
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  void Digits() {
    if (!IsDigit(Peek())) return Fail("a digit is missing");
    while (IsDigit(Peek())) ++at_;
  }
  void Number() {
    if (Peek() == '-') ++at_;
    // A leading zero stands alone: of "01" only the 0 is taken, and Check then reports text after
    // the value at byte 1.
    if (Peek() == '0')
      ++at_;
    else
      Digits();
    if (Peek() == '.') {
      ++at_;
      Digits();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      Digits();
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string problem_;
};

// XML 1.0's Char production.
bool IsXmlCharacter(char32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Works in two passes: the first decodes the whole text and checks its characters, the second
// parses the markup byte by byte. The first pass refuses NUL, so in the second a '\0' from Peek
// can only mean the end of the text.
class XmlReader {
 public:
  XmlReader(std::string_view text, std::vector<XmlElement>* elements)
      : text_(text), elements_(elements) {}

  std::string Check() {
    for (std::size_t i = 0; i < text_.size() && problem_.empty();) {
      char32_t code = 0;
      const std::size_t length = utf8::DecodeFirst(text_.substr(i), code);
      if (length == 0 || !IsXmlCharacter(code)) Fail("a character XML does not allow", i);
      i += length == 0 ? 1 : length;
    }
    if (!problem_.empty()) return problem_;
    if (text_.substr(0, 5) != "<?xml") return "no XML declaration";
    at_ = text_.find("?>");
    if (at_ == std::string_view::npos) return "the declaration is not closed";
    at_ += 2;
    SkipMisc();
    if (Peek() != '<') return "no root element";
    // Anything that opens with '<' here, other than a comment, is read as the root, so a DOCTYPE
    // fails in Name at its '!'.
    Element(0);
    SkipMisc();
    if (problem_.empty() && at_ != text_.size()) Fail("text after the root element", at_);
    return problem_;
  }

 private:
  void Fail(const std::string& what, std::size_t where) {
    if (problem_.empty()) problem_ = what + " at byte " + std::to_string(where);
  }
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void SkipSpace() {
    while (at_ < text_.size() && IsSpace(Peek())) ++at_;
  }
  void SkipMisc() {
    for (;;) {
      SkipSpace();
      if (text_.substr(at_, 4) != "<!--") return;
      // The search starts past the opening four bytes, so the dashes of "<!-->" cannot serve as
      // the end of the same comment.
      const std::size_t end = text_.find("-->", at_ + 4);
      if (end == std::string_view::npos) return Fail("an unterminated comment", at_);
      at_ = end + 3;
    }
  }
  static bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
  }
  std::string Name() {
    const std::size_t start = at_;
    while (IsNameCharacter(Peek())) ++at_;
    // Names are limited to ASCII: a byte from 0x80 up directly after the accepted characters fails
    // the name instead of quietly ending it.
    if (at_ == start || (Peek() != '\0' && static_cast<unsigned char>(Peek()) >= 0x80))
      Fail("a bad name", start);
    return std::string(text_.substr(start, at_ - start));
  }
  // Character data up to `stop`, entities replaced; '<' never allowed in it.
  std::string Characters(char stop) {
    std::string out;
    // Stops in front of `stop` without consuming it, or at the end of the text with no fault set;
    // callers tell the two apart themselves.
    while (problem_.empty() && at_ < text_.size() && Peek() != stop) {
      const char c = Peek();
      // Reached only for attribute values, since element content passes '<' as its `stop`.
      if (c == '<') {
        Fail("a raw '<'", at_);
        break;
      }
      if (c != '&') {
        out += c;
        ++at_;
        continue;
      }
      const std::size_t end = text_.find(';', at_);
      if (end == std::string_view::npos) {
        Fail("an unterminated entity", at_);
        break;
      }
      const std::string_view entity = text_.substr(at_ + 1, end - at_ - 1);
      static const std::map<std::string_view, char> kEntities = {
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      const auto known = kEntities.find(entity);
      if (known != kEntities.end())
        out += known->second;
      else if (entity.size() > 1 && entity[0] == '#')
        out += '?';  // a character reference
      else
        Fail("an unknown entity", at_);
      at_ = end + 1;
    }
    return out;
  }
  void Element(int depth) {
    if (depth > 200) return Fail("nesting too deep", at_);
    ++at_;  // '<'
    XmlElement element;
    element.name = Name();
    element.depth = depth;
    // An index, not a pointer or reference, because child elements are pushed to the same vector
    // and may reallocate it. Pushing before the children are read gives document order.
    const std::size_t index = elements_ ? elements_->size() : 0;
    if (elements_) elements_->push_back(element);
    for (;;) {
      if (!problem_.empty()) return;
      // Noted before the space is skipped, since only an attribute needs it: <a x="1"/> passes,
      // but in <a x="1"y="2"> the y is refused.
      const bool spaced = IsSpace(Peek());
      SkipSpace();
      if (Peek() == '/') {
        if (text_.substr(at_, 2) != "/>") return Fail("a bad empty-element tag", at_);
        at_ += 2;
        return;
      }
      if (Peek() == '>') {
        ++at_;
        break;
      }
      if (!spaced) return Fail("attributes not separated", at_);
      const std::string attribute = Name();
      if (Peek() != '=') return Fail("'=' is missing", at_);
      ++at_;
      const char quote = Peek();
      if (quote != '"' && quote != '\'') return Fail("an unquoted attribute", at_);
      ++at_;
      // Characters may have stopped at the end of the text or at a fault, so the quote is checked
      // again before it is consumed.
      std::string value = Characters(quote);
      if (Peek() != quote) return Fail("an unterminated attribute", at_);
      ++at_;
      if (elements_ && !(*elements_)[index].attributes.emplace(attribute, value).second)
        return Fail("a repeated attribute", at_);
    }
    for (;;) {
      // Each pass adds one run of text, so a<b/>c inside an element leaves "ac" as its text, while
      // what b holds goes to b's own entry.
      std::string text = Characters('<');
      if (elements_) (*elements_)[index].text += text;
      if (!problem_.empty()) return;
      if (at_ >= text_.size()) return Fail("an unclosed element " + element.name, at_);
      if (text_.substr(at_, 4) == "<!--") {
        SkipMisc();
        continue;
      }
      if (text_.substr(at_, 2) == "</") {
        at_ += 2;
        if (Name() != element.name) return Fail("a closing tag that does not match", at_);
        SkipSpace();
        if (Peek() != '>') return Fail("a bad closing tag", at_);
        ++at_;
        return;
      }
      // A fault in the child needs no test here: Characters then returns at once with nothing, and
      // the check after it leaves the loop.
      Element(depth + 1);
    }
  }

  std::string_view text_;
  // Not owned, and null when the caller wants only the verdict.
  std::vector<XmlElement>* elements_;
  std::size_t at_ = 0;
  std::string problem_;
};

}  // namespace

std::string JsonProblem(std::string_view text) { return JsonReader(text).Check(); }

std::string XmlProblem(std::string_view text, std::vector<XmlElement>* elements) {
  // Drops the elements of an earlier call. After a fault the list holds those read so far.
  if (elements) elements->clear();
  return XmlReader(text, elements).Check();
}

std::vector<std::vector<std::string>> CsvRecords(std::string_view text, std::string& problem) {
  std::vector<std::vector<std::string>> records;
  problem.clear();
  // A missing final line end is fatal: the loop below is skipped and no records come back. An
  // empty text gives no records and no problem.
  if (!text.empty() && text.back() != '\n') problem = "the last record has no line end";
  std::size_t at = 0;
  while (problem.empty() && at < text.size()) {
    std::vector<std::string> record;
    for (;;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        ++at;
        // Commas and line ends inside quotes are data, and a doubled quote stands for one, so
        // "a""b" becomes a"b.
        for (;;) {
          if (at >= text.size()) {
            problem = "an unterminated quoted field";
            return records;
          }
          if (text[at] == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          field += text[at++];
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '"')
          field += text[at++];
        if (at < text.size() && text[at] == '"') {
          problem = "a quote inside an unquoted field";
          return records;
        }
      }
      // An empty field counts: "a,\n" gives two fields, and a blank line gives a record of one
      // empty field.
      record.push_back(field);
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      if (at < text.size() && text[at] == '\n') {
        ++at;
        break;
      }
      // Only a quoted field gets here, since an unquoted one has stopped at a comma, a line end or
      // a refused quote. The record in progress is dropped, and the complete ones before it are
      // returned.
      problem = "text after a quoted field";
      return records;
    }
    records.push_back(record);
  }
  return records;
}

}  // namespace morvane::sim::testing
