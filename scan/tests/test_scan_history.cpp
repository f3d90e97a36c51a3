// The size history of a scan: printed in the summary and the BED's header
// (the windows table keeps its one header line), the same for a constant
// history given or not; the history its table records, reported and read
// by Quenzar as the same table; the history carried by a scan in steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scan_fixture.h"

namespace qz {
namespace {

const std::string kTable12 = std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt";

// The summary's lines but its last (which holds the time).
std::vector<std::string> SummaryButTime(const std::string& err) {
  std::vector<std::string> l = Lines(err);
  if (!l.empty()) l.pop_back();
  return l;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ScanHistory, SummaryAndBedHeaderShowTheHistory) {
  TempDir dir;
  SimSet s = Simulate(dir, "h", {"-n", "12", "--length", "60", "--theta", "2", "--rho", "0.5", "--hotspot",
                                 "30,32,100", "--sizes", "0:1,0.05:0.2,0.2:1", "--seed", "8"});
  const std::vector<std::string> common = {"--vcf", s.vcf, "--table", kTable12, "-T", "10"};
  ScanFiles none = RunScan(common, dir.path + "/none");
  ASSERT_EQ(none.run.status, 0) << none.run.err;
  std::vector<std::string> a = common;
  a.insert(a.end(), {"--sizes", "0:1"});
  ScanFiles constant = RunScan(a, dir.path + "/constant");
  ASSERT_EQ(constant.run.status, 0) << constant.run.err;
  // A constant history, given or not, is written the same way.
  EXPECT_EQ(constant.bed, none.bed);
  EXPECT_EQ(constant.bedGraph, none.bedGraph);
  EXPECT_EQ(WithoutSeconds(constant.windows), WithoutSeconds(none.windows));
  EXPECT_EQ(SummaryButTime(constant.run.err), SummaryButTime(none.run.err));
  EXPECT_TRUE(Holds(none.bed, "\n# size history: 0:1 (constant size)\n"
                              "# table size history: none recorded (taken as constant size)\n#chrom\t"))
      << none.bed;
  EXPECT_TRUE(Holds(none.run.err, "quenzar-scan: size history: 0:1 (constant size)\n")) << none.run.err;

  // A table of the population's sizes: N0 = 25000 at the present, 0.05 x
  // 2N0 = 2500 generations back a size of 5000 (0.2 N0), from 10000
  // generations (0.2 x 2N0) 25000 again; mu = 4e-8 gives 4 N0 mu = 0.004,
  // not the table's 0.002, and is refused; 2e-8 gives 0.002.
  const std::string sizes = dir.File("sizes.txt", "# generations size\n0 25000\n2500 5000\n10000 25000\n");
  std::vector<std::string> b = common;
  b.insert(b.end(), {"--sizes-file", sizes, "--mu", "4e-8"});
  ScanFiles wrong = RunScan(b, dir.path + "/wrong");
  EXPECT_EQ(wrong.run.status, 1);
  EXPECT_TRUE(Holds(wrong.run.err, "lk_n12_t0.002.txt: the table is made for theta 0.002 per site, but the "
                                   "size history gives 4 N0 mu = 0.004 (N0 = 25000 from --sizes-file"))
      << wrong.run.err;
  EXPECT_FALSE(FileExists(dir.path + "/wrong.hotspots.bed"));
  b.back() = "2e-8";
  ScanFiles file = RunScan(b, dir.path + "/file");
  ASSERT_EQ(file.run.status, 0) << file.run.err;
  const std::string line =
      "size history: 0:1,0.05:0.2,0.2:1 (START:SIZE, START in 2N0 generations back, SIZE relative to N0); "
      "from --sizes-file: N0 = 25000, mu = 2e-08, theta = 4 N0 mu = 0.002 per site\n";
  EXPECT_TRUE(Holds(file.bed, "\n# " + line)) << file.bed;
  EXPECT_TRUE(Holds(file.run.err, "quenzar-scan: " + line)) << file.run.err;
  // The windows table: one header line, no '#' line.
  ASSERT_GE(Lines(file.windows).size(), 2u);
  EXPECT_EQ(Lines(file.windows)[0].compare(0, 7, "window\t"), 0);
  EXPECT_FALSE(Holds(file.windows, "#"));
  // Without calibration the history changes only the headers.
  EXPECT_EQ(BedRows(file.bed), BedRows(none.bed));

  // In steps: the plan carries the history to the windows and the merge,
  // and a window run under another history is refused.
  const std::string plan = dir.path + "/plan.tsv";
  std::vector<std::string> p = {QZ_SCAN_BIN};
  p.insert(p.end(), b.begin(), b.end());
  std::vector<std::string> mk = p;
  mk.insert(mk.end(), {"--make-plan", plan});
  ASSERT_EQ(RunProgram(mk).status, 0);
  std::vector<std::string> merge = {QZ_SCAN_BIN, "--plan", plan, "--merge", "--quiet", "--out", dir.path + "/merged"};
  const size_t windows = Lines(file.windows).size() - 1;
  for (size_t w = 1; w <= windows; ++w) {
    std::vector<std::string> job = p;
    const std::string part = dir.path + "/part" + std::to_string(w);
    job.insert(job.end(), {"--plan", plan, "--window", std::to_string(w), "--out", part});
    RunResult r = RunProgram(job);
    ASSERT_EQ(r.status, 0) << r.err;
    merge.push_back(part);
  }
  RunResult m = RunProgram(merge);
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(ReadFile(dir.path + "/merged.hotspots.bed"), file.bed);
  std::vector<std::string> other = {QZ_SCAN_BIN};
  other.insert(other.end(), a.begin(), a.end());
  other.insert(other.end(), {"--plan", plan, "--window", "1", "--out", dir.path + "/x"});
  RunResult r = RunProgram(other);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Holds(r.err, "plan.tsv: the plan was made under another size history (0:1,0.05:0.2,0.2:1")) << r.err;
  EXPECT_FALSE(FileExists(dir.path + "/x"));
}

// A table computed under a history records it: the scan reports it, derives
// smaller tables that keep it, and analyses a window as Quenzar does on the
// same table file.
TEST(ScanHistory, TheTablesRecordedHistoryIsReported) {
  TempDir dir;
  SimSet s = Simulate(dir, "t", {"-n", "12", "--length", "50", "--theta", "2", "--rho", "0.5", "--hotspot",
                                 "25,27,120", "--seed", "4"});
  const std::string t12 = dir.path + "/lk12.txt", t14 = dir.path + "/lk14.txt";
  for (const char* n : {"12", "14"}) {
    RunResult r = RunProgram({QZ_TABLE_BIN, "--compute", "-n", n, "--theta", "0.002", "--rates", "20",
                              "--sizes", "0:1,0.05:0.2,0.2:1", "--threads", "2", "-o", std::string(n) == "12" ? t12 : t14});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string recorded =
      "table size history: 0:1,0.05:0.2,0.2:1 (START:SIZE, START in 2N0 generations back, SIZE relative to N0)\n";
  ScanFiles f = RunScan({"--vcf", s.vcf, "--table", t12, "-T", "8"}, dir.path + "/own");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  EXPECT_TRUE(Holds(f.bed, "\n# size history: 0:1 (constant size)\n# " + recorded)) << f.bed;
  EXPECT_TRUE(Holds(f.run.err, "quenzar-scan: " + recorded)) << f.run.err;
  // Quenzar reads the table with its record and finds the scan's hotspots.
  const std::string res = dir.path + "/res.txt";
  RunResult q = RunProgram({QZ_QUENZAR_BIN, t12, s.locs, s.sites, res, "-W", "20", "-T", "8", "-P", "30000"});
  ASSERT_EQ(q.status, 0) << q.err;
  EXPECT_TRUE(Holds(q.out, "Program done successfully."));
  ASSERT_GE(BedRows(f.bed).size(), 1u);
  std::vector<std::string> got;
  for (const std::string& row : BedRows(f.bed)) {
    size_t cut = 0;
    for (int k = 0; k < 3; ++k) cut = row.find('\t', cut) + 1;
    got.push_back(row.substr(0, cut - 1));  // chrom, start, end
  }
  std::vector<std::string> want = ResultsAsBed(ReadFile(res), "sim");  // in the order of acceptance
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // The derived table keeps the record.
  ScanFiles d = RunScan({"--vcf", s.vcf, "--table", t14, "-T", "8", "--export", dir.path + "/export"},
                        dir.path + "/derived");
  ASSERT_EQ(d.run.status, 0) << d.run.err;
  EXPECT_TRUE(Holds(d.run.err, "quenzar-scan: " + recorded)) << d.run.err;
  EXPECT_TRUE(Holds(ReadFile(dir.path + "/export/table_n12.txt"), "\nsizes 0:1,0.05:0.2,0.2:1\n"));
  // --print-history: both lines on standard output, nothing else done.
  RunResult p = RunProgram({QZ_SCAN_BIN, "--print-history", "--sizes", "0:1,0.1:3", "--table", t14});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, "size history: 0:1,0.1:3 (START:SIZE, START in 2N0 generations back, SIZE relative to N0)\n" + recorded);
}

}  // namespace qz
