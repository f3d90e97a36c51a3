// For the tests that keep a program's usage, listing and parser in step: the
// options a usage text's left column names.
#pragma once

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace qz {

// Every "-x" or "--name" in the left column of a usage text's option lines
// (lines that start "  -"; the column ends at the first two blanks after the
// indent), in their order.
inline std::vector<std::string> UsageNames(const std::string& usage) {
  std::vector<std::string> names;
  std::istringstream in(usage);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "  -") != 0) continue;
    line = line.substr(0, line.find("  ", 2));
    for (size_t at = line.find('-'); at != std::string::npos; at = line.find('-', at + 1)) {
      if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '[') continue;
      size_t end = at + 1;
      while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '-')) ++end;
      const std::string word = line.substr(at, end - at);
      if (word.size() < 2 || (word[1] != '-' && word.size() != 2) ||
          !std::isalpha(static_cast<unsigned char>(word.back())))
        continue;
      names.push_back(word);
    }
  }
  return names;
}

}  // namespace qz
