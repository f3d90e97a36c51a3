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

int run(int argc, char** argv) {
  std::string dir = QZ_SHARED_DATA, computedDir;
  std::vector<std::string> what;
  long long genealogies = 20000, seeds = 500, maxN = 100;
  long long threads = static_cast<long long>(std::thread::hardware_concurrency());
  int status = 0;
  qz::OptionTable table;
  table.head =
      "usage: quenzar-validate [all|sim|from|simulate|compute]... [--data DIR]\n"
      "                        [--genealogies G] [--threads T] [--seeds K] [--max-n N]\n"
      "                        [--computed DIR]\n"
      "Prints the validation figures of quenzar-sim and quenzar-table.\n";
  table.column = 21;
  table.options = {
      qz::TextOption({"--data"}, "DIR", dir)
          .Help("the shared reference data")
          .Default("../shared/data beside the repository"),
      qz::IntOption({"--genealogies"}, "G", genealogies)
          .Min(2)
          .Help("genealogies per rate of the --simulate check")
          .Default("20000"),
      qz::IntOption({"--threads"}, "T", threads).Min(1).Help("threads of the --simulate check").Default("all cores"),
      qz::IntOption({"--seeds"}, "K", seeds).Min(2).Help("replicates of the simulator checks").Default("500"),
      qz::IntOption({"--max-n"}, "N", maxN)
          .Help("compute the published tables of at most N haplotypes")
          .Default("100; the 100-haplotype one takes minutes"),
      qz::TextOption({"--computed"}, "DIR", computedDir)
          .Help("take the computed tables from DIR/lk_nN.txt where present (written by quenzar-table "
                "--compute) instead of computing them"),
  };
  for (qz::ToolOption& o : table.options) o.Group("check");
  table.empty = qz::EmptyLine::kDefaults;
  table.positional = [&](const std::string& word) {
    if (word != "all" && word != "sim" && word != "from" && word != "simulate" && word != "compute")
      return false;
    what.push_back(word);
    return true;
  };
  if (!qz::ReadOptions(table, argc, argv, 1, status)) return status;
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
