/*
 * Turns the words of a command-line option, such as "fp=800 ap=0.5 fs=5k as=40", into a
 * MaskRequirement. A short-lived reader splits the text, converts and stores one word at a time,
 * and remembers the names it has met. Checks that compare two values wait until the last word is
 * in, so the words may come in any order. A refusal leaves as an OptionsError that starts with the
 * option's name, so a half-filled requirement is never returned.
 */
#include "sim/read/mask_words.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/read/errors.h"
#include "sim/read/part_value.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

// A value in decibels: the file's value syntax, "dB" after it if one likes.
std::optional<double> Decibels(std::string_view text) {
  // The suffix matches in any case, so "40dB" and "40db" both leave "40". A bare "dB" is too short
  // to be cut and goes to the parser as it is.
  if (text.size() > 2 && Upper(text.substr(text.size() - 2)) == "DB")
    text = Trim(text.substr(0, text.size() - 2));
  return ParsePartValue(text, Unit::kNone);
}

class MaskReader {
 public:
  MaskReader(const std::string& option, const std::string& text) : option_(option), text_(text) {}

  MaskRequirement Read() {
    const std::vector<std::string> words = SplitWords(text_);
    if (words.empty()) Refuse("needs the words fp, ap, fs and as (such as \"" + Example() + "\")");
    for (const std::string& word : words) Take(word);
    // gain is not in this list because it may be left out; has_gain tells the caller whether it
    // was given.
    for (const char* name : {"fp", "ap", "fs", "as"})
      if (!Seen(name)) Refuse("no " + std::string(name) + "= (" + Meaning(name) + ")");
    if (requirement_.fp == requirement_.fs)
      Refuse("fp and fs are both " + ShortText(requirement_.fp) +
             " Hz: the pass "
             "band must end below the stop band (low-pass) or above it "
             "(high-pass)");
    // Equal values are refused too: ap=3 as=3 stops here.
    if (!(requirement_.as > requirement_.ap))
      Refuse("as=" + ShortText(requirement_.as) +
             " dB is not above ap=" + ShortText(requirement_.ap) +
             " dB: the stop band must lie further below the gain than the pass band may");
    return requirement_;
  }

 private:
  // [[noreturn]] matters to the callers, which dereference an optional right after the check that
  // refuses an empty one.
  [[noreturn]] void Refuse(const std::string& what) const {
    throw OptionsError(option_ + ": " + what);
  }

  static std::string Example() { return "fp=800 ap=0.5 fs=5k as=40"; }

  static std::string Meaning(std::string_view name) {
    if (name == "fp") return "the pass-band edge in Hz";
    if (name == "ap") return "the deviation in dB the pass band may have";
    if (name == "fs") return "the stop-band edge in Hz";
    if (name == "as") return "the attenuation in dB the stop band needs at least";
    return "the pass band's gain, in dB or with x in V/V";
  }

  bool Seen(std::string_view name) const {
    return std::find(seen_.begin(), seen_.end(), name) != seen_.end();
  }

  void Take(const std::string& word) {
    const std::size_t equals = word.find('=');
    // Refuses "fp", "=800" and "fp=" alike. Gain() relies on this, since it calls value.back() on
    // a text that must not be empty.
    if (equals == std::string::npos || equals == 0 || equals + 1 == word.size())
      Refuse("'" + word + "' is not word=value (such as \"" + Example() + "\")");
    const std::string name = word.substr(0, equals), value = word.substr(equals + 1);
    if (name != "fp" && name != "ap" && name != "fs" && name != "as" && name != "gain")
      Refuse("unknown word '" + name + "' (the words are fp, ap, fs, as and gain)");
    if (Seen(name)) Refuse(name + "= is given twice");
    seen_.push_back(name);
    // The conditional yields a reference to the chosen field, so the assignment writes into
    // requirement_.
    if (name == "fp" || name == "fs")
      (name == "fp" ? requirement_.fp : requirement_.fs) = Frequency(name, value);
    else if (name == "ap" || name == "as")
      (name == "ap" ? requirement_.ap : requirement_.as) = Attenuation(name, value);
    else
      Gain(value);
  }

  double Frequency(const std::string& name, const std::string& value) const {
    const std::optional<double> hz = ParsePartValue(value, Unit::kHertz);
    if (!hz || !(*hz > 0))
      Refuse(name + "=" + value + ": " + Meaning(name) + " must be a frequency above 0 (800, 5k)");
    // Judged a decade beyond its edges.
    if (!InSolvableRange(*hz * 10) || !InSolvableRange(*hz / 10))
      Refuse(name + "=" + value + " lies too near the ends of " + SolvableRangeText());
    return *hz;
  }

  double Attenuation(const std::string& name, const std::string& value) const {
    const std::optional<double> db = Decibels(value);
    if (!db || !(*db > 0))
      Refuse(name + "=" + value + ": " + Meaning(name) + " must be above 0 dB");
    return *db;
  }

  void Gain(const std::string& value) {
    requirement_.has_gain = true;
    // A ratio becomes decibels here: "10x" gives 20 * log10(10) = 20 dB. Zero or less has no
    // logarithm and is refused.
    if (value.back() == 'x' || value.back() == 'X') {
      const std::optional<double> ratio =
          ParsePartValue(Trim(std::string_view(value).substr(0, value.size() - 1)), Unit::kNone);
      if (!ratio || !(*ratio > 0))
        Refuse("gain=" + value + ": a gain in V/V must be above 0 (gain=10x)");
      requirement_.gain_db = 20 * std::log10(*ratio);
      return;
    }
    // Unlike ap and as, a gain in dB may be zero or negative.
    const std::optional<double> db = Decibels(value);
    if (!db) Refuse("gain=" + value + ": " + Meaning("gain") + " (gain=20 or gain=10x)");
    requirement_.gain_db = *db;
  }

  // Both references point at the caller's strings, which must outlive the reader.
  const std::string& option_;
  const std::string& text_;
  MaskRequirement requirement_;
  std::vector<std::string> seen_;  // the words given so far
};

}  // namespace

MaskRequirement ParseMaskWords(const std::string& option, const std::string& text) {
  return MaskReader(option, text).Read();
}

}  // namespace morvane::sim
