#include "parse_util.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fail.h"

namespace qz {

double parse_double(const std::string& text, const std::string& what) {
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    fail(what + ": '" + text + "' is not a number");
  return v;
}

long long parse_int(const std::string& text, const std::string& what) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE) fail(what + ": '" + text + "' is not an integer");
  return v;
}

uint64_t parse_seed(const std::string& text, const std::string& what) {
  errno = 0;
  char* end = nullptr;
  if (text.empty() || text[0] == '-') fail(what + ": '" + text + "' is not a non-negative integer");
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE) fail(what + ": '" + text + "' is not a non-negative integer");
  return v;
}

std::string format_number(double x) {
  char buf[64];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  return buf;
}

std::string format_rate(double rate) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", rate);
  if (std::strtod(buf, nullptr) == rate) return buf;
  return format_number(rate);
}

}  // namespace qz
