// Text from the circuit file (its name, titles, block names) made safe for
// each output it reaches: whatever bytes the file holds, the output stays
// valid and nothing in it acts on the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace morvane::sim {

// The body of a JSON string: '"' and '\' escaped, controls as \u00XX,
// invalid UTF-8 as U+FFFD.
std::string JsonStringBody(std::string_view text);

// Character data or an attribute value for XML: & < > " ' as entities,
// controls and invalid UTF-8 as U+FFFD, which XML 1.0 does allow.
std::string XmlText(std::string_view text);

// Text for a terminal or a plain file: line ends kept, every other control
// (C0, DEL and C1, so no escape sequence) and invalid UTF-8 as U+FFFD.
std::string PrintableText(std::string_view text);

// One line of a message on the terminal, whatever the file or the command
// line put in it: as PrintableText, and a line end too as U+FFFD, so that
// the message stays on its line.
std::string PrintableLine(std::string_view text);

// A CSV field: printable as above, and in double quotes with quotes doubled
// when it holds a comma, a quote or a line end.
std::string CsvField(std::string_view text);

}  // namespace morvane::sim
