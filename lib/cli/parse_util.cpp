/*
 * Converts whole tokens to numbers, and numbers back to short text. The read functions return
 * false on failure and leave v untouched; parse_double and parse_int wrap two of them and throw
 * through fail instead, while parse_seed does its own conversion.
 */
#include "parse_util.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fail.h"

namespace qz {

namespace {

// The conversion stopped at the token's end, not at a NUL byte inside it.
bool AtEnd(const std::string& text, const char* end) { return end == text.c_str() + text.size(); }

}  // namespace

bool read_whole(const std::string& text, long long& v) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would refuse a good token.
  errno = 0;
  char* end = nullptr;
  const long long x = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || !AtEnd(text, end)) return false;
  v = x;
  return true;
}

bool read_real(const std::string& text, double& v) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double x = std::strtod(text.c_str(), &end);
  if (!AtEnd(text, end)) return false;
  v = x;
  return true;
}

bool read_finite(const std::string& text, double& v) {
  errno = 0;
  char* end = nullptr;
  const double x = std::strtod(text.c_str(), &end);
  if (text.empty() || !AtEnd(text, end) || errno == ERANGE || !std::isfinite(x)) return false;
  v = x;
  return true;
}

double parse_double(const std::string& text, const std::string& what) {
  double v = 0;
  if (!read_finite(text, v)) fail(what + ": '" + text + "' is not a number");
  return v;
}

long long parse_int(const std::string& text, const std::string& what) {
  long long v = 0;
  if (!read_whole(text, v)) fail(what + ": '" + text + "' is not an integer");
  return v;
}

uint64_t parse_seed(const std::string& text, const std::string& what) {
  errno = 0;
  char* end = nullptr;
  // strtoull negates in unsigned arithmetic, so without this test "-1" would read as
  // 18446744073709551615.
  if (text.empty() || text[0] == '-') fail(what + ": '" + text + "' is not a non-negative integer");
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (!AtEnd(text, end) || errno == ERANGE) fail(what + ": '" + text + "' is not a non-negative integer");
  return v;
}

std::string format_number(double x) {
  char buf[64];
  // 17 significant digits are enough for a finite double to read back. 2500 stops at two: "2e+03"
  // reads as 2000, "2.5e+03" matches.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  return buf;
}

std::string format_rate(double rate) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", rate);
  // 10 gives "10.0"; 0.25 loses a digit here, reads back different and goes to format_number.
  if (std::strtod(buf, nullptr) == rate) return buf;
  return format_number(rate);
}

}  // namespace qz
