// Minimal option scanning shared by the tools' mains: "--name value" pairs
// and bare flags, every unknown option reported as an error.
#pragma once

#include <string>
#include <vector>

namespace qz {

class ArgScanner {
 public:
  ArgScanner(int argc, char** argv) : args_(argv + 1, argv + argc) {}
  bool done() const { return pos_ >= args_.size(); }
  const std::string& next() { return args_[pos_++]; }
  // The value after option `opt`; fails when the command line ends.
  std::string value(const std::string& opt);

 private:
  std::vector<std::string> args_;
  size_t pos_ = 0;
};

}  // namespace qz
