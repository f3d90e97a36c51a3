// Strict conversions of command-line and file tokens; each throws ToolError
// naming the token and what it was meant to be.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

double parse_double(const std::string& text, const std::string& what);
long long parse_int(const std::string& text, const std::string& what);
uint64_t parse_seed(const std::string& text, const std::string& what);
// A rate with one decimal ("10.0") when that is exact, otherwise the
// shortest form that reads back to the same value.
std::string format_rate(double rate);
// The shortest decimal form ("%.{1..17}g") that reads back to the same value.
std::string format_number(double x);

}  // namespace qz
