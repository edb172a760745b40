/*
 * Writes JSON straight into a stream, keeping one flag per open container to know where commas go.
 * Each value passes through Separate before its own text. The caller must balance its Begin and
 * End calls and follow each key with one value, as nothing here checks the nesting.
 */
#include "sim/report/json_writer.h"

#include <cmath>

#include "sim/read/text_util.h"
#include "sim/report/safe_text.h"

namespace morvane::sim {

void JsonWriter::Separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    // For [1,2] the first value finds true and clears it; the second finds false and gets the
    // comma.
    if (!first_.back()) out_ << ",";
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  Separate();
  out_ << "{";
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::EndObject() {
  out_ << "}";
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::BeginArray() {
  Separate();
  out_ << "[";
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::EndArray() {
  out_ << "]";
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::Key(const std::string& key) {
  String(key);
  out_ << ":";
  // Set only after String has run, so the key gets its comma and its value does not.
  after_key_ = true;
  return *this;
}
JsonWriter& JsonWriter::String(const std::string& value) {
  Separate();
  out_ << '"' << JsonStringBody(value);
  out_ << '"';
  return *this;
}
JsonWriter& JsonWriter::Number(double value) {
  // Returns before Separate because Null calls it; a second call would add a stray comma.
  if (!std::isfinite(value)) return Null();
  Separate();
  out_ << ExactText(value);
  return *this;
}
JsonWriter& JsonWriter::Integer(long long value) {
  Separate();
  out_ << value;
  return *this;
}
JsonWriter& JsonWriter::Bool(bool value) {
  Separate();
  out_ << (value ? "true" : "false");
  return *this;
}
JsonWriter& JsonWriter::Null() {
  Separate();
  out_ << "null";
  return *this;
}

}  // namespace morvane::sim
