// Error reporting shared by the tools: every bad command line or input file
// raises ToolError with one line of text; each main catches it, prints
// "<program>: <text>" on standard error and exits with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace qz {

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& what) : std::runtime_error(what) {}
};

[[noreturn]] inline void fail(const std::string& what) { throw ToolError(what); }

}  // namespace qz
