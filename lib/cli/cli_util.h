// The command line of the tools' mains: "--name value" pairs and bare flags
// read through one table of options, every unknown option reported as an
// error, and the main that turns a ToolError into one line and exit status 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qz {

// One option: its spellings, whether a value follows it, and what it does
// with the value ("" for a flag).
struct ToolOption {
  std::vector<std::string> names;
  bool takesValue;
  std::function<void(const std::string&)> set;
};

// How a command line without any word is taken.
enum class EmptyLine { kUsage, kDefaults };

// Reads every word of argv[1..] through the options; a word that is no
// option goes to positional, when given, which returns false to refuse it.
// -h and --help print usage on standard output and end the run with status
// 0; an empty command line with kUsage prints it on standard error and ends
// the run with status 1. Returns true when the run goes on; otherwise status
// is the exit status. Throws ToolError for an unknown word or a missing value.
bool ReadToolOptions(int argc, char** argv, const std::vector<ToolOption>& options,
                 const char* usage, int& status, EmptyLine empty = EmptyLine::kUsage,
                 const std::function<bool(const std::string&)>& positional = nullptr);

// The main of a tool: the exit status of run, or 1 after printing
// "program: <what>" on standard error when it throws.
int ToolMain(const char* program, const std::function<int()>& run);

}  // namespace qz
