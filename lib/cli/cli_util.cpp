#include "cli_util.h"

#include <exception>
#include <iostream>

#include "fail.h"

namespace qz {

bool ReadToolOptions(int argc, char** argv, const std::vector<ToolOption>& options,
                 const char* usage, int& status, EmptyLine empty,
                 const std::function<bool(const std::string&)>& positional) {
  if (argc <= 1 && empty == EmptyLine::kUsage) {
    std::cerr << usage;
    status = 1;
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "-h" || word == "--help") {
      std::cout << usage;
      status = 0;
      return false;
    }
    const ToolOption* found = nullptr;
    for (const ToolOption& o : options)
      for (const std::string& name : o.names)
        if (name == word) found = &o;
    if (!found) {
      if (positional && positional(word)) continue;
      fail("unknown option '" + word + "' (see --help)");
    }
    if (!found->takesValue) {
      found->set("");
      continue;
    }
    if (i + 1 >= argc) fail("option " + word + " needs a value");
    found->set(argv[++i]);
  }
  return true;
}

int ToolMain(const char* program, const std::function<int()>& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
  }
  return 1;
}

}  // namespace qz
