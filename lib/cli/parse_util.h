// Strict conversions of command-line and file tokens: the number readers
// every program's layers share (read_whole, read_real: false for a token
// that is not wholly a number), and the conversions that throw ToolError
// naming the token and what it was meant to be.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

// The whole token as a base-10 whole number (strtoll): false when it is
// empty, holds anything after the number or lies outside long long. v is
// written only on success.
bool read_whole(const std::string& text, long long& v);
// The whole token as a number (strtod, so "inf" and "nan" read, and values
// beyond the double range read as strtod rounds them): false when it is
// empty or holds anything after the number. v is written only on success.
bool read_real(const std::string& text, double& v);
// The whole token as a finite number within the double range (no overflow
// or underflow): parse_double's rule, false where it would throw. v is
// written only on success.
bool read_finite(const std::string& text, double& v);

double parse_double(const std::string& text, const std::string& what);
long long parse_int(const std::string& text, const std::string& what);
uint64_t parse_seed(const std::string& text, const std::string& what);
// A rate with one decimal ("10.0") when that is exact, otherwise the
// shortest form that reads back to the same value.
std::string format_rate(double rate);
// The shortest decimal form ("%.{1..17}g") that reads back to the same value.
std::string format_number(double x);

}  // namespace qz
