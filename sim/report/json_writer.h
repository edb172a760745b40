// A minimal JSON writer: objects, arrays, strings, numbers, booleans, null.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace morvane::sim {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(const std::string& key);
  JsonWriter& String(const std::string& value);
  JsonWriter& Number(double value);  // NaN and infinities become null
  JsonWriter& Integer(long long value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  std::string str() const { return out_.str(); }

 private:
  void Separate();
  std::ostringstream out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace morvane::sim
