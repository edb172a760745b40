#include "platform/console_keys.h"

namespace morvane {
namespace {

constexpr unsigned char kEsc = 0x1B;

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
Key Plain(KeyKind kind) { return Key{kind, 0}; }

// The final letter of ESC [ x and ESC O x: the arrows, Home and End.
std::optional<Key> LetterKey(unsigned char byte) {
  switch (byte) {
    case 'D': return Plain(KeyKind::kLeft);
    case 'C': return Plain(KeyKind::kRight);
    case 'H': return Plain(KeyKind::kHome);
    case 'F': return Plain(KeyKind::kEnd);
    default: return std::nullopt;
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
    case State::kGround: return Ground(byte);
    case State::kEscape: return Escape(byte);
    case State::kCsi: return Csi(byte);
    case State::kSs3: return Ss3(byte);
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
  switch (byte) {
    case kEsc:
      text_.Reset();
      state_ = State::kEscape;
      alt_ = false;
      return std::nullopt;
    case 0x7F:
    case 0x08: return Plain(KeyKind::kBackspace);
    case '\r': after_cr_ = true; return Plain(KeyKind::kEnter);
    case '\n': return Plain(KeyKind::kEnter);
    case 0x03: return Plain(KeyKind::kBreak);
    default: break;
  }
  if (IsControl(byte)) return std::nullopt;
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
  if (byte == '[') {
    state_ = State::kCsi;
    parameter_ = -1;
    plain_parameter_ = true;
    return std::nullopt;
  }
  if (byte == 'O') {
    state_ = State::kSs3;
    return std::nullopt;
  }
  // Alt+key: the key is dropped; a multi-byte character is dropped whole.
  text_.Reset();
  if (byte >= 0xC0 && text_.Feed(byte) == std::nullopt && text_.InCharacter()) {
    state_ = State::kAltCharacter;
    return std::nullopt;
  }
  state_ = State::kGround;
  return std::nullopt;
}

std::optional<Key> KeyDecoder::Csi(unsigned char byte) {
  if (byte == kEsc || IsControl(byte)) {
    // A control key inside a sequence is a key of its own: never lose Enter
    // or Ctrl+C to a broken sequence.
    state_ = State::kGround;
    return Ground(byte);
  }
  if (byte >= '0' && byte <= '9') {
    parameter_ = (parameter_ < 0 ? 0 : parameter_ * 10) + (byte - '0');
    if (parameter_ > 1000) plain_parameter_ = false;
    return std::nullopt;
  }
  if (!IsFinal(byte)) {
    plain_parameter_ = false;  // ";", modifiers, private markers, intermediates
    return std::nullopt;
  }
  state_ = State::kGround;
  if (!plain_parameter_) return Finish(std::nullopt);
  if (byte == '~') {
    switch (parameter_) {
      case 1:
      case 7: return Finish(Plain(KeyKind::kHome));
      case 4:
      case 8: return Finish(Plain(KeyKind::kEnd));
      case 3: return Finish(Plain(KeyKind::kDelete));
      default: return Finish(std::nullopt);
    }
  }
  if (parameter_ > 1) return Finish(std::nullopt);
  return Finish(LetterKey(byte));
}

std::optional<Key> KeyDecoder::Ss3(unsigned char byte) {
  if (byte == kEsc || IsControl(byte)) {
    state_ = State::kGround;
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
