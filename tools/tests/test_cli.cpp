// The command lines of quenzar-sim and quenzar-table: bad arguments and bad
// files give one line on standard error and exit status 1; the same seed
// writes the same files. And the option table every program reads its
// command line through: usage, listing and parser in step.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../lib/cli/tests/usage_names.h"

namespace {

struct Outcome {
  int status;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Scratch names of this test process, so that tests running side by side
// (ctest -j, or two builds at once) never share a file.
std::string Scratch(const std::string& name) {
  return testing::TempDir() + "qz_cli_" + std::to_string(getpid()) + "_" + name;
}

Outcome run(const std::string& args) {
  std::string errPath = Scratch("err.txt");
  std::string cmd = args + " >/dev/null 2>" + errPath;
  int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(errPath)};
}

const std::string kSim = QZ_SIM_BIN;
const std::string kTable = QZ_TABLE_BIN;

// Standard output and error of a command.
struct Ran {
  int status;
  std::string out, err;
};

Ran RunWords(const std::string& args) {
  const std::string outPath = Scratch("out.txt"), errPath = Scratch("err.txt");
  const int rc = std::system((args + " >" + outPath + " 2>" + errPath).c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(outPath), slurp(errPath)};
}

TEST(Cli, BadCommandLinesFailWithOneLine) {
  std::string dir = Scratch("out");
  std::string badTable = Scratch("bad_table.txt");
  std::ofstream(badTable) << "4 7\n1  0.001000 \n3 101.0\n\nType Rho 0.0 50.5 101.0\n   1 #   3   0   0   1  : -1 -2\n";
  // Size histories: an MSMC file of N0 = 1/(2 x 1.25e-8 x 2000) = 20000
  // (4 N0 mu = 0.001 per site, 1 per kb), a table with a bad line, a CSV of
  // two curves.
  std::string msmc = Scratch("h.final.txt"), badSizes = Scratch("bad_sizes.txt"), twoCurves = Scratch("two.csv");
  std::ofstream(msmc) << "time_index\tleft_time_boundary\tright_time_boundary\tlambda\n0\t0\t1e-5\t2000\n1\t1e-5\tinf\t4000\n";
  std::ofstream(badSizes) << "generations size\n0 10000\n100 0\n";
  std::ofstream(twoCurves) << "label,x,y,plot_type,plot_num\nA,0,100,path,0\nB,0,100,path,1\n";
  struct Case {
    std::string args, needle;
  } cases[] = {
      {kSim + " -n 10 --length 50 -o " + dir, "--theta"},
      {kSim + " -n 1 --length 50 --theta 1 -o " + dir, "-n"},
      {kSim + " -n 10 --length abc --theta 1 -o " + dir, "--length"},
      {kSim + " -n 11 --length 50 --theta 1 --genotypes -o " + dir, "even"},
      {kSim + " -n 10 --length 50 --theta 1 --hotspot 40,60,5 -o " + dir, "outside"},
      {kSim + " -n 10 --length 50 --theta 1 --map /nonexistent/map.txt -o " + dir, "map file"},
      {kSim + " -n 10 --length 50 --theta 1 --missing 1.5 -o " + dir, "--missing"},
      {kSim + " -n 10 --length 50 --theta 1 --bogus -o " + dir, "unknown option"},
      {kSim + " -n 10 --length 50 --theta 1 -o", "needs a value"},
      {kTable + " -n 10 -o " + dir + "/t.txt", "exactly one of"},
      {kTable + " --from /nonexistent/t.txt -n 4 -o " + dir + "/t.txt", "cannot open table"},
      {kTable + " --from " + badTable + " -n 3 -o " + dir + "/t.txt", "row 1"},
      {kTable + " --simulate -n 30 -o " + dir + "/t.txt", "at most"},
      {kTable + " --simulate -n 4 --rates 1 -o " + dir + "/t.txt", "--rates"},
      // Outputs that cannot be written: a folder in the way, a folder that
      // does not exist.
      {kTable + " --simulate -n 4 --rates 3 --genealogies 20 -o " + testing::TempDir(), "folder"},
      {kTable + " --simulate -n 4 --rates 3 --genealogies 20 -o /nonexistent/t.txt", "/nonexistent/t.txt"},
      {kTable + " --compute --simulate -n 4 -o " + dir + "/t.txt", "exactly one of"},
      {kTable + " --compute -n 300 -o " + dir + "/t.txt", "at most"},
      {kTable + " --compute -n 200 --rates 10000 -o " + dir + "/t.txt", "GB"},
      {kTable + " --compute -n 6 --theta 0 -o " + dir + "/t.txt", "--theta"},
      {kTable + " --compute -n 6 --sizes 0:1,0:2 -o " + dir + "/t.txt", "--sizes"},
      {kTable + " --compute -n 6 --sizes 0.5:1 -o " + dir + "/t.txt", "start at 0"},
      {kTable + " --compute -n 6 --sizes 0:1,1:-2 -o " + dir + "/t.txt", "positive"},
      {kTable + " --compute -n 6 --sizes 0:1,x:2 -o " + dir + "/t.txt", "not a number"},
      {kTable + " --compute -n 6 --precision 8 -o " + dir + "/t.txt", "--precision"},
      {kTable + " --simulate -n 6 --checkpoint " + dir + " -o " + dir + "/t.txt", "--checkpoint"},
      // Each mode's options and ranges, checked before the input is read.
      {kTable + " --rates 1 --compute -n 6 -o " + dir + "/t.txt", "--rates must lie in 2..10000"},
      {kTable + " --compute -n 6 --max-rate 100001 -o " + dir + "/t.txt", "--max-rate must lie in (0, 100000]"},
      {kTable + " --simulate -n 4 --max-rate 0 -o " + dir + "/t.txt", "--max-rate must be positive"},
      {kTable + " --from " + badTable + " --precision 100 -n 3 -o " + dir + "/t.txt",
       "--precision belongs to --compute"},
      {kTable + " --from " + badTable + " --theta 0.01 -n 3 -o " + dir + "/t.txt",
       "--theta belongs to --compute and --simulate (--from keeps the history and theta of its table)"},
      {kTable + " --from " + badTable + " --sizes 0:1 -n 3 -o " + dir + "/t.txt", "--sizes"},
      {kSim + " -n 10 --length 50 --theta 1 --sizes 0:1,2 -o " + dir, "START:SIZE"},
      {kSim + " -n 10 --length 50 --theta 2 --msmc " + msmc + " --mu 1.25e-8 -o " + dir,
       "--theta 2 disagrees with 4 N0 mu = 1 of the size history"},
      {kSim + " -n 10 --length 50 --msmc " + msmc + " -o " + dir, "--msmc needs --mu"},
      {kSim + " -n 10 --length 50 --theta 1 --sizes 0:1 --sizes-file " + badSizes + " -o " + dir,
       "give one size history, not --sizes, --sizes-file"},
      {kSim + " -n 10 --length 50 --theta 1 --sizes-file " + badSizes + " -o " + dir,
       "bad_sizes.txt: line 3: the size '0' is not a positive number"},
      {kSim + " -n 10 --length 50 --theta 1 --smcpp-csv " + twoCurves + " -o " + dir, "2 curves ('A', 'B')"},
      {kSim + " -n 10 --length 50 --theta 1 --smcpp-csv " + twoCurves + " --smcpp-label C -o " + dir, "no curve 'C'"},
      {kSim + " -n 10 --length 50 --theta 1 --smcpp-csv " + dir + "/none.csv -o " + dir, "none.csv: cannot open"},
      {kSim + " -n 10 --length 50 --theta 1 --sizes 0:1 --mu 1e-8 -o " + dir, "--mu goes with a history file"},
      {kTable + " --compute -n 6 --theta 0.002 --msmc " + msmc + " --mu 1.25e-8 -o " + dir + "/t.txt",
       "--theta 0.002 disagrees with 4 N0 mu = 0.001"},
      {kTable + " --compute -n 6 --sizes-file " + badSizes + " -o " + dir + "/t.txt", "bad_sizes.txt: line 3"},
      {kTable + " --simulate -n 6 --msmc " + msmc + " --mu 0 -o " + dir + "/t.txt", "--mu must be a positive"},
      {kTable + " --from " + badTable + " --msmc " + msmc + " --mu 1e-8 -n 3 -o " + dir + "/t.txt",
       "--msmc belongs to --compute and --simulate"},
      {kTable + " --compute -n 6 --msmc " + msmc + " --mu 1e-8 --generation-time 25 -o " + dir + "/t.txt",
       "--generation-time goes with"},
      {kTable + " --compute -n 6 --smcpp-csv " + twoCurves + " --smcpp-label A --mu 0.01 -o " + dir + "/t.txt",
       "theta = 4 N0 mu of the size history (4) must lie in (0, 1)"},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_NE(o.err.find(c.needle), std::string::npos) << c.args << "\n" << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.args << "\n" << o.err;
  }
}

// A computed table is written whole in the published layout, and a run
// stopped and started again with the same checkpoint writes the same file.
TEST(Cli, ComputeWritesATableAndResumes) {
  std::string out = Scratch("computed.txt"), again = Scratch("again.txt"), ckpt = Scratch("ckpt");
  std::string common = " --compute -n 8 --theta 0.002 --rates 5 --max-rate 40 --sizes 0:1,0.2:0.5 --threads 2";
  ASSERT_EQ(run(kTable + common + " --checkpoint " + ckpt + " -o " + out).status, 0);
  ASSERT_EQ(run(kTable + common + " --checkpoint " + ckpt + " -o " + again).status, 0);
  std::string text = slurp(out);
  EXPECT_EQ(text, slurp(again));
  EXPECT_EQ(text.substr(0, 5), "8 30\n");
  EXPECT_NE(text.find("   1 #   7   0   0   1  : "), std::string::npos);
  Outcome other = run(kTable + " --compute -n 8 --theta 0.003 --rates 5 --max-rate 40 --checkpoint " + ckpt + " -o " + out);
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("another run"), std::string::npos) << other.err;
  EXPECT_EQ(slurp(out), text);  // the failed run left the table alone
}

// Every form of a history means the same: a file in absolute units gives
// the simulator and --compute what the same history as --sizes gives, and
// with --mu theta is 4 N0 mu in each program's unit. A table records the
// history it was computed under, --from keeps it, and Quenzar reads it.
TEST(Cli, HistoryFormsGiveTheSameSimulationsAndTables) {
  // N0 = 10000 (the size at time 0); 1000 generations = 0.05 x 2N0, size
  // 1000 = 0.1 N0; 3000 generations = 0.15 x 2N0, size 20000 = 2 N0.
  std::string plain = Scratch("hist.txt"), csv = Scratch("hist.csv"), msmc = Scratch("hist.final.txt");
  std::ofstream(plain) << "# generations size\n0 10000\n1000 1000\n3000 20000\n";
  std::ofstream(csv) << "label,x,y,plot_type,plot_num\npop,0,10000,path,0\npop,1000,10000,path,0\n"
                        "pop,3000,1000,path,0\npop,6000,20000,path,0\n";
  // mu = 2.5e-8: left boundaries 1000 x mu = 2.5e-5 and 7.5e-5, lambda =
  // 1/(2 mu N): 2000, 20000, 1000; 4 N0 mu = 0.001 per site, 1 per kb.
  std::ofstream(msmc) << "time_index\tleft_time_boundary\tright_time_boundary\tlambda\n0\t0\t2.5e-05\t2000\n"
                         "1\t2.5e-05\t7.5e-05\t20000\n2\t7.5e-05\tinf\t1000\n";
  const std::string rel = " --sizes 0:1,0.05:0.1,0.15:2";
  const std::string sim = kSim + " -n 8 --length 30 --rho 1 --seed 5 -o ";
  const std::string a = Scratch("ha"), b = Scratch("hb"), c = Scratch("hc"), d = Scratch("hd");
  ASSERT_EQ(run(sim + a + " --theta 1" + rel).status, 0);
  ASSERT_EQ(run(sim + b + " --theta 1 --sizes-file " + plain).status, 0);
  ASSERT_EQ(run(sim + c + " --smcpp-csv " + csv + " --mu 2.5e-8").status, 0);
  ASSERT_EQ(run(sim + d + " --msmc " + msmc + " --mu 2.5e-8").status, 0);
  for (const std::string& o : {b, c, d})
    for (const char* f : {"/sites.txt", "/locs.txt"}) EXPECT_EQ(slurp(o + f), slurp(a + f)) << o << f;

  const std::string table = kTable + " --compute -n 6 --rates 4 --max-rate 30 --threads 2 -o ";
  const std::string ta = Scratch("ta.txt"), tb = Scratch("tb.txt"), tc = Scratch("tc.txt"), td = Scratch("td.txt");
  ASSERT_EQ(run(table + ta + " --theta 0.001" + rel).status, 0);
  ASSERT_EQ(run(table + tb + " --sizes-file " + plain + " --mu 2.5e-8").status, 0);
  ASSERT_EQ(run(table + tc + " --theta 0.001005 --msmc " + msmc + " --mu 2.5e-8").status, 0);  // within 1 %
  const std::string text = slurp(ta);
  EXPECT_EQ(text.substr(0, text.find("Type")), "6 16\n1  0.001000 \n4 30.000000\nsizes 0:1,0.05:0.1,0.15:2\n\n");
  EXPECT_EQ(slurp(tb), text);
  EXPECT_EQ(slurp(tc).substr(0, 40), std::string("6 16\n1  0.001005 \n4 30.000000\nsizes 0:1,"));
  ASSERT_EQ(run(kTable + " --from " + ta + " -n 4 -o " + td).status, 0);
  EXPECT_NE(slurp(td).find("\nsizes 0:1,0.05:0.1,0.15:2\n"), std::string::npos);
  // --from ignores the grid, thread and Monte Carlo numbers of the other
  // modes, in or out of their ranges there.
  const std::string te = Scratch("te.txt");
  ASSERT_EQ(run(kTable + " --from " + ta + " -n 4 --rates 1 --max-rate 0 --threads 0 --genealogies 1 --min-ess -1 " +
                "--seed 3 --precision 0 -o " + te)
                .status,
            0);
  EXPECT_EQ(slurp(te), slurp(td));
}

TEST(Cli, SameSeedSameFiles) {
  std::string a = Scratch("a"), b = Scratch("b");
  std::string common = " -n 8 --length 20 --theta 2 --rho 1 --hotspot 9,11,30 --genotypes --missing 0.05 --seed 42 -o ";
  ASSERT_EQ(run(kSim + common + a).status, 0);
  ASSERT_EQ(run(kSim + common + b).status, 0);
  for (const char* f : {"/sites.txt", "/locs.txt", "/truth.txt"}) EXPECT_EQ(slurp(a + f), slurp(b + f)) << f;
  EXPECT_EQ(slurp(a + "/truth.txt"), "9.000\t11.000\t30.0\n");
  EXPECT_EQ(slurp(a + "/sites.txt").substr(0, 2), "4 ");
  ASSERT_EQ(run(kSim + " -n 8 --length 20 --theta 2 --rho 1 --map " + a + "/truth.txt --seed 42 -o " + b).status, 0);
  EXPECT_EQ(slurp(b + "/truth.txt"), "9.000\t11.000\t30.0\n");
}

// Every program on the option table: --list-options lists every option the
// usage's left column names ("-x" or "--name"; the column ends at the first
// two blanks after the indent), each spelling once with whether a value
// follows it and its kind; and the listing agrees with the parser: a listed
// value option without its value is refused as needing one, a flag given a
// value as taking none, in the program's one line.
TEST(Cli, EveryProgramsUsageListingAndParserAgree) {
  struct Program {
    std::string bin, name;
    int named;  // options the usage's left column names, at least
  } programs[] = {
      {kSim, "quenzar-sim", 15},  {kTable, "quenzar-table", 20}, {QZ_VALIDATE_BIN, "quenzar-validate", 6},
      {QZ_PLOT_BIN, "quenzar-plot", 15}, {QZ_SCAN_BIN, "quenzar-scan", 40},
  };
  for (const Program& p : programs) {
    const Ran list = RunWords(p.bin + " --list-options");
    ASSERT_EQ(list.status, 0) << p.name << list.err;
    std::map<std::string, std::pair<std::string, std::string>> listed;  // name: value|flag, kind
    std::istringstream in(list.out);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string name, value, kind, extra;
      ASSERT_TRUE(std::getline(f, name, '\t') && std::getline(f, value, '\t') && std::getline(f, kind, '\t'))
          << p.name << ": " << line;
      EXPECT_FALSE(std::getline(f, extra, '\t')) << p.name << ": " << line;
      EXPECT_TRUE(value == "value" || value == "flag") << p.name << ": " << line;
      EXPECT_FALSE(kind.empty()) << p.name << ": " << line;
      EXPECT_TRUE(listed.insert({name, {value, kind}}).second) << p.name << " lists twice: " << name;
    }
    const Ran help = RunWords(p.bin + " --help");
    ASSERT_EQ(help.status, 0) << p.name;
    EXPECT_EQ(help.err, "") << p.name;
    int named = 0;
    for (const std::string& word : qz::UsageNames(help.out)) {
      ++named;
      EXPECT_TRUE(listed.count(word)) << p.name << "'s usage names " << word << ", its listing does not";
    }
    EXPECT_GE(named, p.named) << p.name;
    for (const auto& [name, what] : listed) {
      if (name == "-h" || name == "--help" || name == "--list-options") continue;
      // The plot's options follow the picture's kind: region, scan or both.
      const std::string before = p.name != "quenzar-plot" ? "" : what.second == "scan" ? "scan " : "region ";
      if (what.first == "flag" && name.compare(0, 2, "--") != 0) continue;  // "-q=x" is no form of -q
      const Ran r = RunWords(p.bin + " " + before + (what.first == "value" ? name : name + "=x"));
      EXPECT_EQ(r.err, p.name + ": option " + name + (what.first == "value" ? " needs a value\n" : " takes no value\n"))
          << p.name << " " << name;
      EXPECT_EQ(r.status, 1) << p.name << " " << name;
    }
  }
}

}  // namespace

// A table's header is trusted only as far as its text bears it out: a few
// lines that claim the 70,875,625 rows of 1,500 haplotypes are refused at
// their first row, within an address space far below the 2 GB those rows
// would take.
TEST(Cli, AHeaderClaimingRowsItsFileLacksTakesNoMemoryForThem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit does not hold under AddressSanitizer";
#else
  const std::string table = Scratch("claims.txt"), out = Scratch("claims_out.txt");
  std::ofstream(table) << "1500 70875625\n1 0.001\n2 10\n\nType 00 01 10 11 Rho 0 10\n1 # 1 2 3 4 : -1 -1\n";
  const Outcome o = run("ulimit -v 400000; " + kTable + " --from " + table + " -n 4 -o " + out);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quenzar-table: " + table + ": row 1 has counts 1 2 3 4, expected 1499 0 0 1\n");
#endif
}
