/*
 * Reads a tab-separated table into names and rows, and looks columns up by name. ReadHeaderTable
 * takes the first non-blank line as the header and passes later ones to AddRow, which needs path,
 * names and headerLine set beforehand.
 */
#include "header_table.h"

#include "fail.h"
#include "text_lines.h"

namespace qz {

int HeaderTable::Find(const std::string& name) const {
  // With a repeated name the first column wins.
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int>(k);
  return -1;
}

int HeaderTable::Need(const std::string& name) const {
  const int k = Find(name);
  if (k < 0) Refuse(FieldAt(path, headerLine), "", "the header names no column '" + name + "'");
  return k;
}

int HeaderTable::Need(const std::string& name, const std::string& older) const {
  const int k = Find(older);
  // The older name counts only when the current one is absent; with neither, Need fails and
  // reports the current name.
  return k >= 0 && Find(name) < 0 ? k : Need(name);
}

std::vector<std::string> HeaderNames(const std::string& line) {
  std::string text = line;
  // Only one '#' goes, and spaces are trimmed after the split, so "# chrom" gives "chrom".
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  std::vector<std::string> names = SplitTabs(text);
  for (std::string& n : names) {
    const size_t a = n.find_first_not_of(' ');
    const size_t b = n.find_last_not_of(' ');
    n = a == std::string::npos ? "" : n.substr(a, b - a + 1);
  }
  return names;
}

void AddRow(HeaderTable& t, const std::string& line, size_t index) {
  std::vector<std::string> fields = SplitTabs(line);
  // Equal counts keep every index from Find or Need valid in each row.
  if (fields.size() != t.names.size())
    Refuse(FieldAt(t.path, index), "",
           std::to_string(fields.size()) + " tab-separated fields where the header (line " +
               std::to_string(t.headerLine + 1) + ") names " + std::to_string(t.names.size()) + " columns");
  t.rows.push_back({index, std::move(fields)});
}

HeaderTable ReadHeaderTable(const std::string& path, const std::string& what) {
  HeaderTable t;
  t.path = path;
  const std::vector<std::string> lines = ReadLines(path, what);
  bool header = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Blank(line)) continue;
    if (!header) {
      t.names = HeaderNames(line);
      t.headerLine = i;
      header = true;
      continue;
    }
    // Tested after the header branch, because the header itself may start with '#'.
    if (line[0] == '#') continue;
    AddRow(t, line, i);
  }
  if (!header) fail(FileError(path, "the " + what + " is empty; it needs a header line naming its columns"));
  return t;
}

}  // namespace qz
