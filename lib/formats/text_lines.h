// The line and field helpers of the programs' text readers and writers.
// For the readers a file's lines, fields split at white space or tabs, the
// place of a field ("FILE line N, COLUMN") and the checks of a number or a
// BED interval (every failure throws ToolError with the error record: the
// file, the place, the token refused); for the writers numbers and fields
// as text.
#pragma once

#include <string>
#include <vector>

#include "fail.h"

namespace qz {

// The file's lines, without line ends (a '\r' before '\n' is dropped too);
// what names the kind of file in the messages ("results file").
std::vector<std::string> ReadLines(const std::string& path, const std::string& what);

std::vector<std::string> SplitWhitespace(const std::string& line);
std::vector<std::string> SplitTabs(const std::string& line);

// Only spaces and tabs.
bool Blank(const std::string& line);

// Where a field of path is: the file and, as the place, "line N" for the
// line at lineIndex (0-based), or "line N, COLUMN" when column is given;
// printed "FILE line N, COLUMN: TEXT". Its text is the failure's to fill.
Error FieldAt(const std::string& path, size_t lineIndex, const std::string& column = "");

// Throws at with the token refused ("" for none) and what is wrong.
[[noreturn]] void Refuse(Error at, const std::string& token, const std::string& text);

// The field at at as a number ("'x' is not a number"), a whole number
// ("'x' is not an integer"), or a number that must not be negative
// ("'x' is negative"); each failure is at with the field as its token.
double NumberAt(const std::string& text, const Error& at);
long long IntegerAt(const std::string& text, const Error& at);
double NonNegative(const std::string& text, const Error& at);

// BED coordinates of the line at: a start that is not negative and an end
// after it (the number refused as the token).
void CheckBedSpan(long long start, long long end, const Error& at);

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
