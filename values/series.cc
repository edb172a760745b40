/*
 * Turns decimal tables built into the program into one-decade series that are looked up by a
 * 1-based index. Text rows are split at commas, each field is trimmed and parsed to a float, and
 * the collected list goes through the Series constructor, which checks range and order. E24 skips
 * the parsing because it is stored as floats, but passes the same check.
 */
#include "values/series.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace morvane {
namespace {

constexpr std::string_view kE12Text = " 1,1.2,1.5,1.8,2.2,2.7,3.3,3.9,4.7,5.6,6.8,8.2,10";

// No row ends in a comma, as the empty field after it would be rejected. The rows join in this
// order into 97 rising entries.
constexpr std::array<std::string_view, 8> kE96Lines = {
    "1,1.02,1.05,1.07,1.1,1.13,1.15,1.18,1.21,1.24,1.27,1.3,1.33",
    "1.37,1.4,1.43,1.47,1.5,1.54,1.58,1.62,1.65,1.69,1.74,1.78",
    "1.82,1.87,1.91,1.96,2,2.05,2.10,2.15,2.21,2.26,2.32,2.37",
    "2.43,2.49,2.55,2.61,2.67,2.74,2.8,2.87,2.94,3.01,3.09,3.16",
    "3.24,3.32,3.4,3.48,3.57,3.65,3.74,3.83,3.92,4.02,4.12,4.22",
    "4.32,4.42,4.53,4.64,4.75,4.87,4.99,5.11,5.23,5.36,5.49",
    "5.62,5.76,5.9,6.04,6.19,6.34,6.49,6.65,6.81,6.98,7.15,7.32",
    "7.5,7.68,7.87,8.06,8.25,8.45,8.66,8.87,9.09,9.31,9.53,9.76,10",
};

constexpr std::array<float, 25> kE24 = {
    1.0f, 1.1f, 1.2f, 1.3f, 1.5f, 1.6f, 1.8f, 2.0f, 2.2f, 2.4f, 2.7f, 3.0f, 3.3f,
    3.6f, 3.9f, 4.3f, 4.7f, 5.1f, 5.6f, 6.2f, 6.8f, 7.5f, 8.2f, 9.1f, 10.0f,
};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// from_chars is correctly rounded and ignores the locale, so "1.1" is always
// the single nearest to 1.1.
float ReadDecimal(std::string_view field) {
  // from_chars does not skip leading blanks, so the one before the first E12 entry has to go
  // first.
  const std::string_view text = TrimBlanks(field);
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end with the end of the text rejects a field that is numeric only at its start, such
  // as "1.2x".
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw std::invalid_argument("not a decimal number: \"" + std::string(field) + "\"");
  }
  return value;
}

}  // namespace

Series::Series(std::vector<float> entries_from_one) {
  // The search relies on one whole decade in rising order.
  if (entries_from_one.size() < 2 || entries_from_one.front() != 1.0f ||
      entries_from_one.back() != 10.0f) {
    throw std::invalid_argument("a series runs from 1 to 10");
  }
  for (size_t i = 1; i < entries_from_one.size(); ++i) {
    // Written as a negated "less than" so that a NaN, which compares false, is rejected along with
    // equal or falling neighbours.
    if (!(entries_from_one[i - 1] < entries_from_one[i])) {
      throw std::invalid_argument("series entries must rise strictly");
    }
  }
  // Appended after the 0 already in table_, so the first entry gets index 1; the 13 numbers of E12
  // give a HighestIndex of 13.
  table_.insert(table_.end(), entries_from_one.begin(), entries_from_one.end());
}

std::vector<float> ReadDecimalRow(std::string_view text) {
  std::vector<float> values;
  while (true) {
    const size_t comma = text.find(',');
    // Without a further comma, substr takes all that is left, so the last field is stored before
    // the return. Empty text therefore throws instead of giving an empty row.
    values.push_back(ReadDecimal(text.substr(0, comma)));
    if (comma == std::string_view::npos) return values;
    text.remove_prefix(comma + 1);
  }
}

std::string_view E12Text() { return kE12Text; }
std::span<const std::string_view> E96TextLines() { return kE96Lines; }
std::span<const float> E24Constants() { return kE24; }

Series MakeE12() { return Series(ReadDecimalRow(E12Text())); }

Series MakeE24() { return Series(std::vector<float>(kE24.begin(), kE24.end())); }

// The rows are joined before the check, since no single row runs from 1 to 10.
Series MakeE96() {
  std::vector<float> entries;
  for (const std::string_view line : E96TextLines()) {
    const std::vector<float> row = ReadDecimalRow(line);
    entries.insert(entries.end(), row.begin(), row.end());
  }
  return Series(std::move(entries));
}

}  // namespace morvane
