// The line and field helpers of the programs' text readers: a file's lines,
// fields split at white space or tabs, the "FILE line N" of a message.
// Every failure throws ToolError naming the file.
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

}  // namespace qz
