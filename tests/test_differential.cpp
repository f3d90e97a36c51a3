// The fast program against the straightforward reference: the same
// transcript, messages, exit status and results file, byte for byte.
#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "testutil.h"

namespace {

// Runs both programs; returns the number of hotspots the reference accepted.
int ExpectSameRun(const std::vector<std::string>& args, const std::string& res,
                  const std::string& label, int* status = nullptr) {
  std::vector<std::string> ref = args;
  ref[0] = QUENZAR_REFERENCE_BIN;
  ref[4] = res + ".ref";
  std::vector<std::string> fast = args;
  fast[0] = QUENZAR_BIN;
  fast[4] = res + ".fast";
  RunResult a = RunProgram(ref);
  RunResult b = RunProgram(fast);
  EXPECT_EQ(a.status, b.status) << label;
  if (status) *status = a.status;
  EXPECT_EQ(a.out, b.out) << label;
  EXPECT_EQ(a.err, b.err) << label;
  EXPECT_EQ(FileExists(ref[4]), FileExists(fast[4])) << label;
  EXPECT_EQ(ReadFile(ref[4]), ReadFile(fast[4])) << label;
  int accepted = 0;
  for (size_t p = a.out.find("has been accepted"); p != std::string::npos;
       p = a.out.find("has been accepted", p + 1))
    ++accepted;
  return accepted;
}

}  // namespace

TEST(Differential, RandomDataSetsWithPlantedHotStretches) {
  TempDir dir;
  std::mt19937 rng(2024);
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"-T", "2"}, {"-W", "3", "-T", "1"}, {"-W", "12", "-F", "0.1"}, {"-P", "20000", "-T", "5"},
      {"-W", "1", "-T", "0.5"}, {"-W", "150", "-T", "3"}};
  int accepted = 0, withHot = 0;
  for (int set = 0; set < 24; ++set) {
    const bool diploid = set % 3 == 2;
    const int numSeq = diploid ? 20 : (set % 2 ? 10 : 16);
    const int n = diploid ? 10 : numSeq;
    const double missing = set % 4 == 1 ? 0.03 : 0.0;
    const int numSnp = 40 + static_cast<int>(rng() % 60);
    const double length = 8.0 + (rng() % 12);
    std::vector<double> hot;
    for (int h = 0; h < 1 + static_cast<int>(rng() % 3); ++h)
      hot.push_back(0.1 + length * (h + 0.3 + 0.4 * (rng() % 100) / 100.0) / 3.0);
    DataFiles d = MakeLdData(numSeq, numSnp, length, hot, missing, diploid, 100 + set);
    std::string tag = std::to_string(set);
    std::string table = dir.File("t" + tag, TableText(MakeLdTable(n, 26, 60.0)));
    std::string sites = dir.File("s" + tag, d.sites);
    std::string locs = dir.File("l" + tag, d.locs);
    const auto& opts = optionSets[set % optionSets.size()];
    std::vector<std::string> args = {"", table, locs, sites, ""};
    args.insert(args.end(), opts.begin(), opts.end());
    int a = ExpectSameRun(args, dir.path + "/r" + tag,
                          "set " + tag + (diploid ? " diploid" : " haploid") +
                              (missing > 0 ? " missing" : ""));
    accepted += a;
    withHot += a > 0;
  }
  // The sets exercise the search's later iterations, not only a rejection.
  EXPECT_GE(withHot, 12);
  EXPECT_GE(accepted, 40);
  std::cout << "[ differential ] " << accepted << " hotspots accepted in " << withHot
            << " of 24 data sets" << std::endl;
}

TEST(Differential, SharedDataSets) {
  const std::string data = SharedData();
  if (data.empty()) GTEST_SKIP() << "shared reference data not present";
  TempDir dir;
  const std::vector<std::vector<std::string>> runs = {
      {"lk_n20_t0.001.txt", "onehot_n20"},
      {"lk_n20_t0.001.txt", "onehot_n20", "-W", "3", "-T", "10"},
      {"lk_n20_t0.001.txt", "twohot_n20_missing", "-F", "0.1", "-W", "12"},
      {"lk_n20_t0.001.txt", "twohot_n20_missing", "-T", "10", "-P", "20000"},
      {"lk_n48_t0.001.txt", "lpl_n48", "-T", "10"},
  };
  for (const auto& r : runs) {
    std::string base = data + "/sets/" + r[1] + "/";
    std::vector<std::string> args = {"", data + "/tables/" + r[0], base + "locs.txt",
                                     base + "sites.txt", ""};
    args.insert(args.end(), r.begin() + 2, r.end());
    ExpectSameRun(args, dir.path + "/" + r[1], r[1] + (r.size() > 2 ? " " + r[2] : ""));
  }
}

// Data sets that cannot be analysed end the same way in both programs.
TEST(Differential, FailingDataSets) {
  TempDir dir;
  const std::string table = dir.File("t", TableText(MakeLdTable(10, 26, 60.0)));
  DataFiles d = MakeLdData(10, 40, 8.0, {4.0}, 0.0, false, 77);
  std::string fixedSite = d.sites;  // SNP 1 all "0", kept by a negative threshold
  for (size_t p = fixedSite.find('>'); p != std::string::npos; p = fixedSite.find('>', p + 1))
    fixedSite[fixedSite.find('\n', p) + 1] = '0';
  std::string noRow = fixedSite;  // and one "2": a pair without a table row
  noRow[noRow.find('\n', noRow.find('>')) + 1] = '2';
  DataFiles tiny = MakeLdData(10, 4, 8.0, {}, 0.0, false, 78);
  struct Case {
    std::string name, sites, locs;
    std::vector<std::string> opts;
  };
  const Case cases[] = {
      {"discard", fixedSite, d.locs, {"-F", "-1"}},
      {"no row", noRow, d.locs, {"-F", "-1"}},
      {"too few SNPs", tiny.sites, tiny.locs, {}},
      {"count mismatch", d.sites, tiny.locs, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"", table, dir.File("l", c.locs), dir.File("s", c.sites), ""};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    int status = -1;
    ExpectSameRun(args, dir.path + "/r", c.name, &status);
    EXPECT_EQ(status, 1) << c.name;
  }
}
