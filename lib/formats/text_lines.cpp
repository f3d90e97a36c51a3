/*
 * Loads text files as lines, cuts lines into fields, parses and checks those fields, and formats
 * numbers and text for writing. A reader takes its lines from ReadLines, splits them, and hands a
 * field to NumberAt, IntegerAt or NonNegative together with an Error from FieldAt that says where
 * the field stands. Bad input is not reported through a return value: it goes through Refuse to
 * fail. The functions share no state of their own.
 */
#include "text_lines.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    fail(FileError(path, "cannot read the " + what + ": it is a folder"));
  // Opening a stream need not set errno, so it is cleared first: a stale value would name the
  // wrong cause, and zero falls back to EIO.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(FileError(path, "cannot open the " + what + ": " + std::strerror(errno ? errno : EIO)));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // getline stops the same way at the end of the file and on a read error; only bad() tells a
  // partly read file from a whole one.
  if (in.bad()) fail(FileError(path, "cannot read the " + what));
  return lines;
}

std::vector<std::string> SplitWhitespace(const std::string& line) {
  std::istringstream ss(line);
  std::vector<std::string> out;
  std::string tok;
  while (ss >> tok) out.push_back(tok);
  return out;
}

// Keeps empty fields, so columns hold their places: two tabs in a row give an empty field between
// them, and an empty line gives one empty field.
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

Error FieldAt(const std::string& path, size_t lineIndex, const std::string& column) {
  Error at = LineError(path, static_cast<long long>(lineIndex) + 1, "");
  if (!column.empty()) at.place += ", " + column;
  return at;
}

void Refuse(Error at, const std::string& token, const std::string& text) {
  at.token = token;
  at.text = text;
  fail(at);
}

double NumberAt(const std::string& text, const Error& at) {
  double v = 0;
  if (!read_finite(text, v)) Refuse(at, text, "'" + text + "' is not a number");
  return v;
}

long long IntegerAt(const std::string& text, const Error& at) {
  long long v = 0;
  if (!read_whole(text, v)) Refuse(at, text, "'" + text + "' is not an integer");
  return v;
}

double NonNegative(const std::string& text, const Error& at) {
  const double v = NumberAt(text, at);
  if (v < 0) Refuse(at, text, "'" + text + "' is negative");
  return v;
}

void CheckBedSpan(long long start, long long end, const Error& at) {
  if (start < 0) Refuse(at, std::to_string(start), "the start " + std::to_string(start) + " is negative");
  if (end <= start)
    Refuse(at, std::to_string(end),
           "the end " + std::to_string(end) + " is not after the start " + std::to_string(start));
}

std::string FixedText(double v, int decimals) {
  char buf[64];
  // snprintf returns the full length even when it cuts the text, so n gives the size for the
  // second try.
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (n < 0 || static_cast<size_t>(n) < sizeof buf) return n < 0 ? std::string() : std::string(buf, n);
  // A number of more digits than the buffer holds (from 1e59 on), whole.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(&out[0], out.size(), "%.*f", decimals, v);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string ShortestDouble(double v) {
  char buf[64];
  // Plain decimals where they read back exactly, else the general form.
  if (std::fabs(v) < 1e15) {
    // 0.3 stops at one decimal. 1e-20 prints as zero at each step and falls through to 17
    // significant digits, enough to read any finite double back exactly.
    for (int decimals = 0; decimals <= 17; ++decimals) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      if (std::strtod(buf, nullptr) == v) return buf;
    }
  }
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string ProbabilityText(double p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", p);
  return buf;
}

std::string TsvField(const std::string& text) {
  if (text.empty()) return ".";
  std::string f = text;
  for (char& c : f)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return f;
}

}  // namespace qz
