// The line and field helpers of the programs' text readers and writers.
// For the readers a file's lines, fields split at white space or tabs, the
// "FILE line N" of a message and the checks of a number or a BED interval
// (every failure throws ToolError naming the file); for the writers numbers and
// fields as text.
#pragma once

#include <string>
#include <vector>

namespace qz {

// The file's lines, without line ends (a '\r' before '\n' is dropped too);
// what names the kind of file in the messages ("results file").
std::vector<std::string> ReadLines(const std::string& path, const std::string& what);

std::vector<std::string> SplitWhitespace(const std::string& line);
std::vector<std::string> SplitTabs(const std::string& line);

// Only spaces and tabs.
bool Blank(const std::string& line);

// "path line N" for the line at lineIndex (0-based).
std::string Where(const std::string& path, size_t lineIndex);

// A number that must not be negative; what names it in the message.
double NonNegative(const std::string& text, const std::string& what);

// BED coordinates: a start that is not negative and an end after it; where
// names the line in the message.
void CheckBedSpan(long long start, long long end, const std::string& where);

// v with the given decimals, as printf's %.*f writes it, however many digits
// that takes.
std::string FixedText(double v, int decimals);

// The shortest text that reads back as v: plain decimals where 0 to 17 of
// them read back exactly, else the general form with 17 digits.
std::string ShortestDouble(double v);

// A p- or q-value as the scan's tables write it: 4 significant digits.
std::string ProbabilityText(double p);

// A field of a tab-separated line: tabs and line ends turned into spaces,
// "." when empty.
std::string TsvField(const std::string& text);

}  // namespace qz
