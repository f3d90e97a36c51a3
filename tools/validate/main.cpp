// quenzar-validate: prints the validation figures of the tools.
//   sim       simulator: segregating sites, frequency spectrum, LD decay and
//             the LD break at a hotspot, over many seeds
//   from      --from: lk_n50 derived to 48 against lk_n48 (and to 20
//             against lk_n20), when the shared data are present
//   simulate  --simulate for 10 haplotypes against lk_n20 derived to 10
//   compute   --compute against every published table, against --simulate
//             at 10 haplotypes (and under a size history at 8), and the
//             row-sum identities at every rate
//   all       all four (default)
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "cli_util.h"
#include "fail.h"
#include "parse_util.h"
#include "validation.h"

namespace {

const char* kUsage =
    "usage: quenzar-validate [all|sim|from|simulate|compute]... [--data DIR]\n"
    "                        [--genealogies G] [--threads T] [--seeds K] [--max-n N]\n"
    "                        [--computed DIR]\n"
    "Prints the validation figures of quenzar-sim and quenzar-table.\n"
    "  --data DIR         the shared reference data (default: ../shared/data\n"
    "                     beside the repository)\n"
    "  --genealogies G    genealogies per rate of the --simulate check (default 20000)\n"
    "  --threads T        threads of the --simulate check (default: all cores)\n"
    "  --seeds K          replicates of the simulator checks (default 500)\n"
    "  --max-n N          compute the published tables of at most N haplotypes\n"
    "                     (default 100; the 100-haplotype one takes minutes)\n"
    "  --computed DIR     take the computed tables from DIR/lk_nN.txt where\n"
    "                     present (written by quenzar-table --compute) instead\n"
    "                     of computing them\n";

int run(int argc, char** argv) {
  std::string dir = QZ_SHARED_DATA, computedDir;
  std::vector<std::string> what;
  long long genealogies = 20000, seeds = 500, maxN = 100;
  long long threads = static_cast<long long>(std::thread::hardware_concurrency());
  int status = 0;
  const std::vector<qz::ToolOption> options = {
      {{"--data"}, true, [&](const std::string& v) { dir = v; }},
      {{"--genealogies"}, true,
       [&](const std::string& v) { genealogies = qz::parse_int(v, "--genealogies"); }},
      {{"--threads"}, true, [&](const std::string& v) { threads = qz::parse_int(v, "--threads"); }},
      {{"--seeds"}, true, [&](const std::string& v) { seeds = qz::parse_int(v, "--seeds"); }},
      {{"--computed"}, true, [&](const std::string& v) { computedDir = v; }},
      {{"--max-n"}, true, [&](const std::string& v) { maxN = qz::parse_int(v, "--max-n"); }},
  };
  auto check = [&](const std::string& word) {
    if (word != "all" && word != "sim" && word != "from" && word != "simulate" && word != "compute")
      return false;
    what.push_back(word);
    return true;
  };
  if (!qz::ReadToolOptions(argc, argv, options, kUsage, status, qz::EmptyLine::kDefaults, check))
    return status;
  if (genealogies < 2) qz::fail("--genealogies must be at least 2");
  if (seeds < 2) qz::fail("--seeds must be at least 2");
  if (threads < 1) qz::fail("--threads must be at least 1");
  if (what.empty()) what.push_back("all");
  auto wanted = [&](const char* name) {
    return std::find(what.begin(), what.end(), name) != what.end() || std::find(what.begin(), what.end(), "all") != what.end();
  };
  if (wanted("sim")) qz::check_simulator(static_cast<int>(seeds));
  if (wanted("from")) qz::check_from(dir);
  if (wanted("simulate")) qz::check_simulate(dir, genealogies, static_cast<int>(threads));
  if (wanted("compute"))
    qz::check_compute(dir, computedDir, genealogies, static_cast<int>(threads), static_cast<int>(maxN));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return qz::ToolMain("quenzar-validate", [&]() { return run(argc, argv); });
}
