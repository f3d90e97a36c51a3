// Whole runs of the program on small inputs, search included. The input is
// split at its first three NUL bytes into the lookup table, the locs file,
// the sequence file and the option words (blank-separated); the three files
// are written to a temporary folder and the run is made through the
// program's entry point. Beyond not crashing, a run must end with status 0
// or 1, and write its results file exactly when it succeeds.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "quenzar.h"

namespace {

std::string& FolderName() {
  static std::string dir;
  return dir;
}

void RemoveFolder() {
  const std::string& dir = FolderName();
  for (const char* f : {"/table", "/locs", "/sites", "/res"}) unlink((dir + f).c_str());
  rmdir(dir.c_str());
}

// The folder of the run's files, made at the first run and removed at exit.
std::string Folder() {
  std::string& dir = FolderName();
  if (dir.empty()) {
    char name[] = "/tmp/quenzar-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    dir = name;
    std::atexit(RemoveFolder);
  }
  return dir;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return -1;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    size_t nul = input.find('\0', start);
    if (nul == std::string::npos) return -1;
    parts.push_back(input.substr(start, nul - start));
    start = nul + 1;
  }
  const std::string optText = input.substr(start);
  if (optText.size() > 80) return -1;
  // The search's work grows with the region's length in grid blocks: a few
  // SNPs 900,000 units apart are valid but take many seconds. Keep the
  // positions within 2,000 units of each other.
  {
    std::istringstream locsIn(parts[1]);
    double v, lo = 0.0, hi = 0.0;
    std::string word;
    locsIn >> v >> v >> word;
    for (bool first = true; locsIn >> v; first = false) {
      lo = first || v < lo ? v : lo;
      hi = first || v > hi ? v : hi;
    }
    if (hi - lo > 2000.0) return -1;
  }

  const std::string dir = Folder();
  const std::string table = dir + "/table", locs = dir + "/locs", sites = dir + "/sites",
                    res = dir + "/res";
  Write(table, parts[0]);
  Write(locs, parts[1]);
  Write(sites, parts[2]);
  unlink(res.c_str());

  std::vector<std::string> args = {"Quenzar", table, locs, sites, res};
  std::istringstream words(optText);
  for (std::string w; words >> w;) args.push_back(w);
  // Long windows cost winLen^2 at start-up: valid, but too slow to fuzz.
  for (size_t i = 5; i + 1 < args.size(); ++i)
    if (args[i] == "-W" && std::atol(args[i + 1].c_str()) > 200) return -1;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  int status;
  {
    Silence quiet;
    status = QuenzarMain(static_cast<int>(args.size()), argv.data());
  }
  struct stat st;
  const bool written = ::stat(res.c_str(), &st) == 0;
  if (status != 0 && status != 1) std::abort();
  if (written != (status == 0)) std::abort();
  return 0;
}
