// A text table whose header line names its columns, read by those names.
// The scan's BED and windows table are read so: columns found by their names in
// any order, unknown columns ignored, every row as many fields as the header
// names. Every failure throws ToolError with the error record: the file and
// the line ("FILE line N: TEXT").
#pragma once

#include <string>
#include <vector>

namespace qz {

// The header's names and the rows, each with its line index (0-based).
struct HeaderTable {
  std::string path;
  size_t headerLine = 0;
  std::vector<std::string> names;
  struct Row {
    size_t line;
    std::vector<std::string> fields;
  };
  std::vector<Row> rows;

  // The column of name, -1 when the header names none.
  int Find(const std::string& name) const;
  // The column of name; fails naming the header line when there is none.
  int Need(const std::string& name) const;
  // The column of name, else of the name files of earlier versions gave it.
  int Need(const std::string& name, const std::string& older) const;
};

// The names of a header line: tab-separated, a leading '#' dropped, each
// trimmed of spaces.
std::vector<std::string> HeaderNames(const std::string& line);

// Adds the line at index as a row; fails when its fields are not as many
// as the header's names.
void AddRow(HeaderTable& t, const std::string& line, size_t index);

// A table whose first line names the columns (a leading '#' is allowed);
// blank lines are skipped and later '#' lines are comments. what names the
// kind of file in the messages ("windows table").
HeaderTable ReadHeaderTable(const std::string& path, const std::string& what);

}  // namespace qz
