#include "platform/console_keys.h"

namespace morvane {
namespace {

constexpr unsigned char kEsc = 0x1B;
// No key number a terminal sends comes near this; larger numbers stop here so
// that a flood of digits cannot overflow.
constexpr int kLargestParameter = 10000;

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
Key Plain(KeyKind kind) { return Key{kind, 0}; }
constexpr unsigned char Ctrl(char letter) { return static_cast<unsigned char>(letter & 0x1F); }

// Adds one decimal digit, saturating at kLargestParameter.
int WithDigit(int parameter, unsigned char digit) {
  int so_far = parameter < 0 ? 0 : parameter;
  if (so_far >= kLargestParameter / 10) return kLargestParameter;
  return so_far * 10 + (digit - '0');
}

// The final letter of ESC [ x and ESC O x: the arrows, Home and End.
std::optional<Key> LetterKey(unsigned char byte) {
  switch (byte) {
    case 'A':
      return Plain(KeyKind::kEarlier);
    case 'B':
      return Plain(KeyKind::kLater);
    case 'D':
      return Plain(KeyKind::kLeft);
    case 'C':
      return Plain(KeyKind::kRight);
    case 'H':
      return Plain(KeyKind::kHome);
    case 'F':
      return Plain(KeyKind::kEnd);
    default:
      return std::nullopt;
  }
}

// The control keys that edit; Ctrl+\ and the rest are swallowed.
std::optional<Key> ControlKey(unsigned char byte) {
  switch (byte) {
    case 0x7F:
    case Ctrl('H'):
      return Plain(KeyKind::kBackspace);
    case '\r':
    case '\n':
      return Plain(KeyKind::kEnter);
    case Ctrl('C'):
      return Plain(KeyKind::kBreak);
    case Ctrl('A'):
      return Plain(KeyKind::kHome);
    case Ctrl('E'):
      return Plain(KeyKind::kEnd);
    case Ctrl('B'):
      return Plain(KeyKind::kLeft);
    case Ctrl('F'):
      return Plain(KeyKind::kRight);
    case Ctrl('P'):
      return Plain(KeyKind::kEarlier);
    case Ctrl('N'):
      return Plain(KeyKind::kLater);
    case Ctrl('U'):
      return Plain(KeyKind::kKillToStart);
    case Ctrl('K'):
      return Plain(KeyKind::kKillToEnd);
    case Ctrl('W'):
      return Plain(KeyKind::kKillWordBefore);
    case Ctrl('L'):
      return Plain(KeyKind::kRedraw);
    case Ctrl('D'):
      return Plain(KeyKind::kEndOfFile);
    case Ctrl('Z'):
      return Plain(KeyKind::kSuspend);
    default:
      return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::Reset() {
  state_ = State::kGround;
  alt_ = false;
  after_cr_ = false;
  text_.Reset();
}

std::optional<Key> KeyDecoder::Feed(unsigned char byte) {
  bool swallow_line_feed = after_cr_ && byte == '\n';
  after_cr_ = false;
  if (swallow_line_feed && state_ == State::kGround) return std::nullopt;
  switch (state_) {
    case State::kGround:
      return Ground(byte);
    case State::kEscape:
      return Escape(byte);
    case State::kCsi:
      return Csi(byte);
    case State::kSs3:
      return Ss3(byte);
    case State::kAltCharacter:
      // Alt with a non-ASCII key: the rest of that character goes too.
      if (!utf8::StartsCharacter(byte)) {
        text_.Feed(byte);
        if (!text_.InCharacter()) state_ = State::kGround;
        return std::nullopt;
      }
      state_ = State::kGround;
      text_.Reset();
      return Ground(byte);
  }
  return std::nullopt;
}

std::optional<Key> KeyDecoder::Ground(unsigned char byte) {
  if (byte < 0x80) text_.Reset();  // an unfinished character ends here
  if (byte == kEsc) {
    text_.Reset();
    state_ = State::kEscape;
    alt_ = false;
    return std::nullopt;
  }
  if (byte == '\r') after_cr_ = true;
  if (IsControl(byte)) return ControlKey(byte);
  std::optional<char32_t> cp = text_.Feed(byte);
  if (!cp) return std::nullopt;
  return Key{KeyKind::kCharacter, *cp};
}

std::optional<Key> KeyDecoder::Escape(unsigned char byte) {
  if (byte == kEsc) {
    // ESC ESC: a sequence typed with Alt held follows; it is swallowed whole.
    alt_ = true;
    return std::nullopt;
  }
  if (IsControl(byte)) {
    // ESC and then Enter or Ctrl+C is the key itself, not an Alt combination.
    state_ = State::kGround;
    alt_ = false;
    return Ground(byte);
  }
  if (byte == '[') {
    state_ = State::kCsi;
    parameter_ = -1;
    modifier_ = -1;
    plain_parameter_ = true;
    return std::nullopt;
  }
  if (byte == 'O') {
    state_ = State::kSs3;
    return std::nullopt;
  }
  text_.Reset();
  if (byte >= 0xC0 && text_.Feed(byte) == std::nullopt && text_.InCharacter()) {
    // Alt with a multi-byte character: dropped whole.
    state_ = State::kAltCharacter;
    return std::nullopt;
  }
  state_ = State::kGround;
  if (byte == 'b' || byte == 'B') return Finish(Plain(KeyKind::kWordLeft));
  if (byte == 'f' || byte == 'F') return Finish(Plain(KeyKind::kWordRight));
  return Finish(std::nullopt);  // any other Alt+key
}

std::optional<Key> KeyDecoder::Csi(unsigned char byte) {
  if (byte == kEsc || IsControl(byte)) {
    // A control key inside a sequence is a key of its own: never lose Enter
    // or Ctrl+C to a broken sequence.
    state_ = State::kGround;
    alt_ = false;
    return Ground(byte);
  }
  if (byte >= '0' && byte <= '9') {
    if (modifier_ >= 0) {
      modifier_ = WithDigit(modifier_, byte);
    } else {
      parameter_ = WithDigit(parameter_, byte);
    }
    return std::nullopt;
  }
  if (byte == ';' && modifier_ < 0) {
    modifier_ = 0;  // ESC [ 1 ; m x: the key x with modifiers m
    return std::nullopt;
  }
  if (!IsFinal(byte)) {
    plain_parameter_ = false;  // a third number, private markers, intermediates
    return std::nullopt;
  }
  state_ = State::kGround;
  if (!plain_parameter_ || parameter_ > 1000) return Finish(std::nullopt);
  if (modifier_ >= 0) return Finish(ModifiedKey(byte));
  if (byte == '~') {
    switch (parameter_) {
      case 1:
      case 7:
        return Finish(Plain(KeyKind::kHome));
      case 4:
      case 8:
        return Finish(Plain(KeyKind::kEnd));
      case 3:
        return Finish(Plain(KeyKind::kDelete));
      default:
        return Finish(std::nullopt);
    }
  }
  if (parameter_ > 1) return Finish(std::nullopt);
  return Finish(LetterKey(byte));
}

std::optional<Key> KeyDecoder::ModifiedKey(unsigned char byte) const {
  // Alt (3) or Ctrl (5) with Left or Right moves by words; any other
  // combination has no use.
  if (parameter_ != 1 || (modifier_ != 3 && modifier_ != 5)) return std::nullopt;
  if (byte == 'D') return Plain(KeyKind::kWordLeft);
  if (byte == 'C') return Plain(KeyKind::kWordRight);
  return std::nullopt;
}

std::optional<Key> KeyDecoder::Ss3(unsigned char byte) {
  if (byte == kEsc || IsControl(byte)) {
    state_ = State::kGround;
    alt_ = false;
    return Ground(byte);
  }
  state_ = State::kGround;
  return Finish(LetterKey(byte));
}

std::optional<Key> KeyDecoder::Finish(std::optional<Key> key) {
  bool alt = alt_;
  alt_ = false;
  if (alt) return std::nullopt;
  return key;
}

}  // namespace morvane
