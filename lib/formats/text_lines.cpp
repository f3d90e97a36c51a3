#include "text_lines.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "fail.h"
#include "parse_util.h"

namespace qz {

std::vector<std::string> ReadLines(const std::string& path, const std::string& what) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    fail(path + ": cannot read the " + what + ": it is a folder");
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path + ": cannot open the " + what + ": " + std::strerror(errno ? errno : EIO));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (in.bad()) fail(path + ": cannot read the " + what);
  return lines;
}

std::vector<std::string> SplitWhitespace(const std::string& line) {
  std::istringstream ss(line);
  std::vector<std::string> out;
  std::string tok;
  while (ss >> tok) out.push_back(tok);
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  return out;
}

bool Blank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

std::string Where(const std::string& path, size_t lineIndex) {
  return path + " line " + std::to_string(lineIndex + 1);
}

double NonNegative(const std::string& text, const std::string& what) {
  const double v = parse_double(text, what);
  if (v < 0) fail(what + ": '" + text + "' is negative");
  return v;
}

}  // namespace qz
