// Small text helpers shared by the reader and the writers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::sim {

std::string Upper(std::string_view text);
bool SameWord(std::string_view a, std::string_view b);  // case-insensitive equality
std::string_view Trim(std::string_view text);           // blanks, tabs, CR at both ends
std::vector<std::string> SplitWords(std::string_view text);

// The number that fills the whole text (decimal, optional sign and exponent),
// or nothing. Infinity, NaN and hexadecimal forms are refused.
std::optional<double> ParseNumber(std::string_view text);

// Shortest text that reads back as the same double.
std::string ExactText(double value);
// A value as a circuit file gives it, without the binary tail a product
// leaves ("22nF" is 22 x 1e-9, whose shortest text is
// 2.2000000000000002e-08): the double nearest its 15 significant digits,
// which every value a file writes has, and that double's shortest text,
// "2.2e-08".
double WrittenValue(double value);
std::string WrittenText(double value);
// A number for people: `digits` significant digits, no exponent for ordinary sizes.
std::string ShortText(double value, int digits = 6);

}  // namespace morvane::sim
