// The formats of the scan's outputs as genome tools read them: the BED as
// BED6+ (bedtools sort, merge, intersect), the bedGraph over what windows
// analysed only, windows.tsv in 1-based positions throughout, and an
// excluded region that ends a window only through the gap it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "fail.h"
#include "scan_fixture.h"
#include "scan_output.h"

namespace qz {
namespace {

const std::string kTable12 = std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt";

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
  if (!line.empty() && line.back() == '\t') f.push_back("");
  return f;
}

// Rows of windows.tsv as maps from column name to field.
std::vector<std::map<std::string, std::string>> WindowRows(const std::string& tsv) {
  const std::vector<std::string> lines = Lines(tsv);
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> names = Split(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = Split(lines[i]);
    std::map<std::string, std::string> row;
    for (size_t k = 0; k < names.size() && k < f.size(); ++k) row[names[k]] = f[k];
    rows.push_back(row);
  }
  return rows;
}

// 845 SNPs over 200 kb of 12 haplotypes with hotspots at 50 and 120 kb.
SimSet Region(const TempDir& dir) {
  return Simulate(dir, "s", {"-n", "12", "--length", "200", "--theta", "2", "--rho", "0.3", "--hotspot",
                             "50,52,150", "--hotspot", "120,122,100", "--seed", "4"});
}

bool HaveBedtools() { return std::system("bedtools --version > /dev/null 2>&1") == 0; }

}  // namespace

// bedtools reads the hotspots as BED6+: sort keeps every row and column,
// merge finds rate, gain and background in columns 7 to 9, intersect
// -s leaves the unstranded hotspots ('.') out against stranded features
// and without -s finds them, and each hotspot lies in a bedGraph interval
// whose value is its background.
TEST(ScanOutputs, BedtoolsReadsTheBedAsBed6Plus) {
  if (!HaveBedtools()) GTEST_SKIP() << "bedtools is not installed (Debian: bedtools): not tested";
  TempDir dir;
  SimSet s = Region(dir);
  ScanFiles f = RunScan({"--vcf", s.vcf, "--table", kTable12, "--quiet", "-T", "12", "--window-snps", "300",
                         "--overlap-snps", "50"},
                        dir.path + "/o");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  const std::vector<std::string> rows = BedRows(f.bed);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_NE(f.bed.find("BED6+5"), std::string::npos);
  const std::string bed = dir.path + "/o.hotspots.bed", graph = dir.path + "/o.background.bedGraph";
  auto tool = [&](const std::string& args) {
    RunResult r = RunProgram({"/bin/sh", "-c", "bedtools " + args});
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_EQ(r.err, "") << args;
    return Lines(r.out);
  };
  EXPECT_EQ(tool("sort -i " + bed), rows);
  // Hotspots do not overlap one another: merge gives each back with the
  // values of the scan's own columns.
  const std::vector<std::string> merged = tool("merge -i " + bed + " -c 6,7,8,9 -o distinct,max,max,distinct");
  ASSERT_EQ(merged.size(), rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::vector<std::string> r = Split(rows[k]), m = Split(merged[k]);
    ASSERT_EQ(r.size(), 11u) << rows[k];
    ASSERT_EQ(m.size(), 7u) << merged[k];
    EXPECT_EQ(r[5], ".");
    EXPECT_EQ(m[3], ".");
    EXPECT_DOUBLE_EQ(std::atof(m[4].c_str()), std::atof(r[6].c_str())) << "rate";
    EXPECT_DOUBLE_EQ(std::atof(m[5].c_str()), std::atof(r[7].c_str())) << "gain";
    EXPECT_EQ(m[6], r[8]) << "background";
  }
  // A stranded annotation over both hotspots, on + and on -.
  std::string genes;
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::vector<std::string> r = Split(rows[k]);
    genes += r[0] + "\t" + r[1] + "\t" + std::to_string(std::atoll(r[1].c_str()) + 10) + "\tg" +
             std::to_string(k) + "\t0\t" + (k % 2 ? "-" : "+") + "\n";
  }
  const std::string gene = dir.File("genes.bed", genes);
  EXPECT_EQ(tool("intersect -a " + bed + " -b " + gene + " -u").size(), rows.size());
  EXPECT_EQ(tool("intersect -a " + bed + " -b " + gene + " -u -s").size(), 0u);
  EXPECT_EQ(tool("intersect -a " + gene + " -b " + bed + " -u -S").size(), 0u);
  const std::vector<std::string> both = tool("intersect -a " + bed + " -b " + graph + " -wa -wb -f 1.0");
  ASSERT_EQ(both.size(), rows.size());
  for (const std::string& line : both) {
    const std::vector<std::string> v = Split(line);
    ASSERT_EQ(v.size(), 15u) << line;
    EXPECT_EQ(v[8], v[14]) << "the hotspot's background is the bedGraph's value there: " << line;
  }
}

// The bedGraph runs from the first to the last analysed SNP of each window
// (their bases included) and leaves out gaps and failed windows; an
// excluded region ends a window only when the stretch without SNPs it
// leaves is longer than --max-gap.
TEST(ScanOutputs, BedGraphCoversTheAnalysedSnpsAndMasksEndWindowsThroughTheirGap) {
  TempDir dir;
  SimSet s = Region(dir);
  // The SNPs of the region, and those of 60-150 kb left out.
  std::vector<long long> pos;
  {
    RunResult z = RunProgram({"/bin/sh", "-c", "zcat " + s.vcf + " | grep -v '^#' | cut -f2"});
    ASSERT_EQ(z.status, 0);
    for (const std::string& l : Lines(z.out)) pos.push_back(std::atoll(l.c_str()));
  }
  ASSERT_GT(pos.size(), 100u);
  auto lastBefore = [&](long long p) {
    long long v = -1;
    for (long long x : pos)
      if (x < p) v = x;
    return v;
  };
  auto firstAfter = [&](long long p) {
    for (long long x : pos)
      if (x > p) return x;
    return -1LL;
  };
  const std::string chrom = "sim", first = std::to_string(pos.front() - 1), last = std::to_string(pos.back());
  const std::string a = std::to_string(lastBefore(60001)), b = std::to_string(firstAfter(150000) - 1);
  struct Case {
    std::string name, mask, maxGap;
    std::vector<std::string> intervals;  // chrom, start, end of the bedGraph
    int windows, failed;
  } cases[] = {
      // No mask: one window from the first SNP to the last, not from 0.
      {"none", "", "50", {chrom + "\t" + first + "\t" + last}, 1, 0},
      // A 90-kb mask and --max-gap 50: two windows, the gap left out.
      {"gap", "sim\t60000\t150000\n", "50", {chrom + "\t" + first + "\t" + a, chrom + "\t" + b + "\t" + last}, 2, 0},
      // The same mask and --max-gap 200: one window spans it.
      {"spanned", "sim\t60000\t150000\n", "200", {chrom + "\t" + first + "\t" + last}, 1, 0},
      // A mask that leaves one SNP after it: that window fails and is left out.
      {"failed", "sim\t60000\t" + std::to_string(pos.back() - 1) + "\n", "50", {chrom + "\t" + first + "\t" + a}, 2, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--vcf", s.vcf, "--table", kTable12, "--quiet", "-T", "12", "--max-gap", c.maxGap};
    if (!c.mask.empty()) args.insert(args.end(), {"--exclude", dir.File(c.name + ".mask.bed", c.mask)});
    ScanFiles f = RunScan(args, dir.path + "/" + c.name);
    ASSERT_EQ(f.run.status, 0) << c.name << ": " << f.run.err;
    std::vector<std::string> got;
    for (const std::string& r : BedRows(f.bedGraph)) {
      if (r.compare(0, 6, "track ") == 0) continue;
      got.push_back(r.substr(0, r.rfind('\t')));
    }
    EXPECT_EQ(got, c.intervals) << c.name;
    const auto rows = WindowRows(f.windows);
    EXPECT_EQ(static_cast<int>(rows.size()), c.windows) << c.name;
    int failed = 0;
    for (const auto& w : rows) failed += w.at("status") == "failed";
    EXPECT_EQ(failed, c.failed) << c.name;
  }
}

// windows.tsv gives every position 1-based and inclusive (the _bp1
// columns): the first SNP is its POS, and the best candidate of a
// calibrated scan, when it is the hotspot the BED reports, is the BED
// interval [start, end) as bp start + 1 to end. A hotspot from x to y kb is
// (y - x) * 1000 bp long in the BED.
TEST(ScanOutputs, WindowsTablePositionsAreOneBasedAndHotspotsHaveTheirLength) {
  TempDir dir;
  SimSet s = Region(dir);
  ScanFiles f = RunScan({"--vcf", s.vcf, "--table", kTable12, "--quiet", "-T", "12", "--calibrate", "9"},
                        dir.path + "/c");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  const auto rows = WindowRows(f.windows);
  ASSERT_EQ(rows.size(), 1u);
  const auto& w = rows[0];
  for (const char* name : {"first_bp1", "last_bp1", "core_from_bp1", "core_to_bp1", "best_from_bp1", "best_to_bp1"})
    EXPECT_EQ(w.count(name), 1u) << name;
  RunResult z = RunProgram({"/bin/sh", "-c", "zcat " + s.vcf + " | grep -v '^#' | cut -f2 | sed -n '1p;$p'"});
  ASSERT_EQ(Lines(z.out).size(), 2u);
  EXPECT_EQ(w.at("first_bp1"), Lines(z.out)[0]);
  EXPECT_EQ(w.at("last_bp1"), Lines(z.out)[1]);
  EXPECT_EQ(w.at("haplotypes"), "12");
  int matched = 0;
  for (const std::string& r : BedRows(f.bed)) {
    const std::vector<std::string> v = Split(r);
    const long long start = std::atoll(v[1].c_str()), end = std::atoll(v[2].c_str());
    // Grid points lie 0.2 kb apart from the first SNP: whole blocks of 200 bp.
    EXPECT_EQ((end - start) % 200, 0) << r;
    EXPECT_EQ((start - std::atoll(w.at("first_bp1").c_str())) % 200, 0) << r;
    if (v[7] != w.at("best_gain")) continue;
    EXPECT_EQ(w.at("best_from_bp1"), std::to_string(start + 1)) << r;
    EXPECT_EQ(w.at("best_to_bp1"), std::to_string(end)) << r;
    ++matched;
  }
  EXPECT_EQ(matched, 1) << "the first accepted hotspot is the first iteration's best candidate";
}

}  // namespace qz

namespace qz {

// The summary names the haplotypes analysed, the mode, the table derived
// and a table's theta other than 0.001.
TEST(ScanOutputs, SummaryNamesHaplotypesModeAndTable) {
  TempDir dir;
  SimSet s = Simulate(dir, "e", {"-n", "8", "--length", "50", "--theta", "2", "--rho", "0.3", "--seed", "6"});
  struct Case {
    std::vector<std::string> extra;
    std::string line;
  } cases[] = {
      {{}, "quenzar-scan: 8 haplotypes analysed (4 samples, as haplotypes); table derived from 12 to 8 haplotypes\n"},
      {{"--genotypes"},
       "quenzar-scan: 8 haplotypes analysed (4 samples, as unphased genotypes); table derived from 12 to 8 "
       "haplotypes\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--vcf", s.vcf, "--table", kTable12, "-T", "12"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ScanFiles f = RunScan(args, dir.path + "/o");
    ASSERT_EQ(f.run.status, 0) << f.run.err;
    EXPECT_NE(f.run.err.find(c.line), std::string::npos) << f.run.err;
    EXPECT_NE(f.run.err.find("quenzar-scan: the table is made for theta 0.002 per site (the published tables: "
                             "0.001)\n"),
              std::string::npos)
        << f.run.err;
  }
  // In steps, the merge says the same (the plan records the table's size
  // and theta).
  const std::string plan = dir.path + "/plan.tsv";
  const std::vector<std::string> common = {"--vcf", s.vcf, "--table", kTable12, "-T", "12"};
  std::vector<std::string> make = {QZ_SCAN_BIN, "--make-plan", plan};
  make.insert(make.end(), common.begin(), common.end());
  ASSERT_EQ(RunProgram(make).status, 0);
  std::vector<std::string> one = {QZ_SCAN_BIN, "--plan", plan, "--window", "1", "--out", dir.path + "/1.part"};
  one.insert(one.end(), common.begin(), common.end());
  RunResult w = RunProgram(one);
  ASSERT_EQ(w.status, 0) << w.err;
  RunResult m = RunProgram({QZ_SCAN_BIN, "--plan", plan, "--merge", "--out", dir.path + "/m", dir.path + "/1.part"});
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_NE(m.err.find(cases[0].line), std::string::npos) << m.err;
  EXPECT_NE(m.err.find("the table is made for theta 0.002 per site"), std::string::npos) << m.err;
  // A table for the samples' own size: nothing derived.
  const std::string table8 = dir.path + "/lk8.txt";
  ASSERT_EQ(RunProgram({QZ_TABLE_BIN, "--from", kTable12, "-n", "8", "-o", table8}).status, 0);
  ScanFiles f = RunScan({"--vcf", s.vcf, "--table", table8, "-T", "12"}, dir.path + "/own");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  EXPECT_NE(f.run.err.find("quenzar-scan: 8 haplotypes analysed (4 samples, as haplotypes)\n"), std::string::npos)
      << f.run.err;
}


// The record of an output the scan cannot write: the option and its value
// for a prefix that names a folder, else the file at fault; its line is the
// one printed.
TEST(ScanOutputs, RefusedOutputsCarryTheirFileOrOption) {
  TempDir dir;
  const std::string blocked = dir.path + "/blocked";
  ASSERT_EQ(std::system(("mkdir " + HotspotsPath(blocked)).c_str()), 0);
  struct Case {
    std::string prefix, file, place, token, line;
  } cases[] = {
      {dir.path + "/", "", "--out", dir.path + "/",
       "--out " + dir.path + "/: a folder, not a prefix of file names: give one such as " + dir.path +
           "/pop1 (for " + dir.path + "/pop1.hotspots.bed, ...)"},
      {dir.path + "/none/pop1", dir.path + "/none/pop1", "", "",
       dir.path + "/none/pop1: the output folder " + dir.path + "/none does not exist"},
      {blocked, HotspotsPath(blocked), "", "", HotspotsPath(blocked) + ": cannot write the output: it is a folder"},
  };
  for (const Case& c : cases) {
    Error error;
    EXPECT_FALSE(CheckOutputs(c.prefix, error)) << c.line;
    EXPECT_EQ(FormatError(error), c.line);
    EXPECT_EQ(error.file, c.file) << c.line;
    EXPECT_EQ(error.place, c.place) << c.line;
    EXPECT_EQ(error.token, c.token) << c.line;
  }
  Error error;
  EXPECT_TRUE(CheckOutputs(dir.path + "/pop1", error)) << FormatError(error);
}

}  // namespace qz
