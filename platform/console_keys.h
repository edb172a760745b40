#pragma once

#include <optional>

#include "platform/utf8.h"

namespace morvane {

// The keys the answer-line editor acts on. Every other key is swallowed.
enum class KeyKind {
  kCharacter,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kWordLeft,
  kWordRight,
  kKillToStart,
  kKillToEnd,
  kKillWordBefore,
  kEarlier,  // Up: the answer given before
  kLater,    // Down
  kRedraw,
  kEndOfFile,  // Ctrl+D
  kSuspend,    // Ctrl+Z
  kEnter,
  kBreak,
};

struct Key {
  KeyKind kind;
  char32_t character = 0;  // for kCharacter
};

// Turns the bytes a terminal sends in raw mode into keys. Escape sequences
// (CSI and SS3, read to their final byte) and control keys without a use give
// no key; of the Alt+key combinations (ESC and a key) only Alt+B and Alt+F
// count. A line feed right after a carriage return belongs to the same Enter.
// A control key is never swallowed by an escape sequence it interrupts, so
// Enter and Ctrl+C are never lost.
class KeyDecoder {
 public:
  // The key completed by this byte, if any.
  std::optional<Key> Feed(unsigned char byte);

  // True while an escape sequence or a character is unfinished; a lone ESC
  // key stays unfinished until Reset.
  bool Unfinished() const { return state_ != State::kGround || text_.InCharacter(); }

  // Forgets anything unfinished, e.g. a lone ESC after a quiet moment.
  void Reset();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kAltCharacter };

  std::optional<Key> Ground(unsigned char byte);
  std::optional<Key> Escape(unsigned char byte);
  std::optional<Key> Csi(unsigned char byte);
  std::optional<Key> Ss3(unsigned char byte);
  std::optional<Key> ModifiedKey(unsigned char byte) const;
  std::optional<Key> Finish(std::optional<Key> key);

  State state_ = State::kGround;
  bool alt_ = false;             // the sequence came after an extra ESC
  bool after_cr_ = false;        // the last byte was a carriage return
  int parameter_ = -1;           // the CSI's first number, -1 if none
  int modifier_ = -1;            // its number after ";", -1 if none
  bool plain_parameter_ = true;  // the CSI holds at most two numbers
  utf8::Decoder text_;
};

}  // namespace morvane
