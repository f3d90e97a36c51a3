// The genetic map of a scan: the map of small hand-made scans (a table of
// cases: one window, a hotspot across a core seam, a gap, a failed window,
// bounds, overlapping hotspots, two chromosomes), the options refused, and
// the map of real scans read by the tools it is made for (Beagle, SHAPEIT4,
// PLINK 1.9), which must accept it and run to the end. The files' texts and
// units are tested with their module (lib/formats/tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include <dirent.h>

#include "genetic_map.h"
#include "scan_fixture.h"

namespace qz {
namespace {

const std::string kTable12 = std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt";

// Trial rates of the hand-made scans: index 0 and 6 are the grid's bounds.
const std::vector<double> kRates = {0.015, 0.5, 1.0, 2.0, 4.0, 10.0, 150.0};

WindowPlan Win(int id, const std::string& chrom, long long firstBp, long long lastBp,
               long long coreFrom, long long coreTo) {
  WindowPlan w;
  w.id = id;
  w.chrom = chrom;
  w.firstBp = firstBp;
  w.lastBp = lastBp;
  w.coreFrom = coreFrom;
  w.coreTo = coreTo;
  return w;
}

// A call from grid point x bp to y bp (a hotspot from x/1000 to y/1000 kb).
WindowCall Call(long long xBp, long long yBp, int rateInd, double gain, bool owned) {
  WindowCall c;
  GridToBed(xBp / 1000.0, yBp / 1000.0, c.start, c.end);
  c.rateInd = rateInd;
  c.gain = gain;
  c.owned = owned;
  return c;
}

WindowResult Res(bool ok, int bkRateInd, const std::vector<long long>& snps,
                 const std::vector<WindowCall>& calls = {}) {
  WindowResult r;
  r.ok = ok;
  r.bkRateInd = ok ? bkRateInd : -1;
  r.mapSnps = snps;
  r.calls = calls;
  if (!ok) r.reason = "too few SNPs";
  return r;
}

struct Expected {
  long long pos;
  double cumRho;  // rate per kb x kb from the first map SNP
  std::string source, flags;
};

struct MapCase {
  std::string name;
  std::vector<WindowPlan> windows;
  std::vector<WindowResult> results;
  std::vector<Expected> rows;
};

std::vector<MapCase> Cases() {
  std::vector<MapCase> cases;
  // One window at 0.5 per kb.
  cases.push_back({"one window",
                   {Win(1, "c1", 1000, 9000, 1, 10000)},
                   {Res(true, 1, {1000, 3000, 9000})},
                   {{1000, 0, "background:W1", "."},
                    {3000, 1.0, "background:W1", "."},
                    {9000, 4.0, ".", "."}}});
  // W1 (0.5 per kb) owns a hotspot of 10 per kb from 4 to 6 kb that reaches
  // past its core (to 5,000) into W2's (1 per kb); W2's own copy of the call
  // (not owned) plays no part.
  cases.push_back({"hotspot across a core seam",
                   {Win(1, "c1", 1000, 6000, 1, 5000), Win(2, "c1", 4000, 9000, 5001, 10000)},
                   {Res(true, 1, {1000, 4500}, {Call(4000, 6000, 5, 30, true)}),
                    Res(true, 2, {5500, 9000}, {Call(4000, 6000, 4, 30, false)})},
                   {{1000, 0, "background:W1+hotspot:c1_hs1", "."},
                    {4500, 1.5 + 5.0, "hotspot:c1_hs1", "."},
                    {5500, 6.5 + 10.0, "hotspot:c1_hs1+background:W2", "."},
                    {9000, 16.5 + 5.0 + 3.0, ".", "."}}});
  // A stretch without SNPs from 3 to 300 kb between W1 (0.5) and W2 (1):
  // bridged at their mean.
  cases.push_back({"gap",
                   {Win(1, "c1", 1000, 3000, 1, 151500), Win(2, "c1", 300000, 302000, 151501, 400000)},
                   {Res(true, 1, {1000, 3000}), Res(true, 2, {300000, 302000})},
                   {{1000, 0, "background:W1", "."},
                    {3000, 1.0, "bridged", "gap"},
                    {300000, 1.0 + 297 * 0.75, "background:W2", "."},
                    {302000, 1.0 + 297 * 0.75 + 2.0, ".", "."}}});
  // W2 failed: its core takes the mean of W1 (0.5) and W3 (2), 1.25 per kb.
  cases.push_back({"failed window",
                   {Win(1, "c1", 1000, 3000, 1, 2499), Win(2, "c1", 2000, 5000, 2500, 4499),
                    Win(3, "c1", 4000, 6000, 4500, 10000)},
                   {Res(true, 1, {1000, 2000}), Res(false, -1, {3000, 4000}), Res(true, 3, {5000, 6000})},
                   {{1000, 0, "background:W1", "."},
                    {2000, 0.5, "background:W1+bridged", "failed_window"},
                    {3000, 1.375, "bridged", "failed_window"},
                    {4000, 2.625, "bridged+background:W3", "failed_window"},
                    {5000, 4.25, "background:W3", "."},
                    {6000, 6.25, ".", "."}}});
  // A background at the smallest trial rate and a hotspot at the largest.
  cases.push_back({"bounds",
                   {Win(1, "c1", 1000, 9000, 1, 10000)},
                   {Res(true, 0, {1000, 5500, 9000}, {Call(5000, 6000, 6, 80, true)})},
                   {{1000, 0, "background:W1+hotspot:c1_hs1", "bk_at_min,hot_at_max"},
                    {5500, 0.06 + 75, "hotspot:c1_hs1+background:W1", "bk_at_min,hot_at_max"},
                    {9000, 75.06 + 75 + 0.045, ".", "."}}});
  // Two owned hotspots overlap from 5 to 6 kb: the larger gain (10 per kb)
  // holds there.
  cases.push_back({"overlapping hotspots",
                   {Win(1, "c1", 1000, 6000, 1, 5000), Win(2, "c1", 4000, 9000, 5001, 10000)},
                   {Res(true, 1, {1000, 4500}, {Call(4000, 6000, 4, 30, true)}),
                    Res(true, 1, {5500, 9000}, {Call(5000, 7000, 5, 50, true)})},
                   {{1000, 0, "background:W1+hotspot:c1_hs1", "."},
                    {4500, 3.5, "hotspot:c1_hs1+hotspot:c1_hs2", "."},
                    {5500, 10.5, "hotspot:c1_hs2+background:W2", "."},
                    {9000, 26.5, ".", "."}}});
  // Two chromosomes: each map starts at 0; a chromosome whose only window
  // failed has no map.
  cases.push_back({"chromosomes",
                   {Win(1, "c1", 1000, 3000, 1, 5000), Win(2, "c2", 500, 2500, 1, 5000),
                    Win(3, "c3", 100, 900, 1, 1000)},
                   {Res(true, 2, {1000, 3000}), Res(true, 3, {500, 2500}), Res(false, -1, {100, 900})},
                   {{1000, 0, "background:W1", "."},
                    {3000, 2.0, ".", "."},
                    {500, 0, "background:W2", "."},
                    {2500, 4.0, ".", "."}}});
  // Two regions of one chromosome around another chromosome's: one map of
  // c1, bridged between them.
  cases.push_back({"regions of one chromosome apart",
                   {Win(1, "c1", 1000, 3000, 1, 5000), Win(2, "c2", 500, 2500, 1, 5000),
                    Win(3, "c1", 11000, 13000, 10001, 15000)},
                   {Res(true, 2, {1000, 3000}), Res(true, 3, {500, 2500}), Res(true, 2, {11000, 13000})},
                   {{1000, 0, "background:W1", "."},
                    {3000, 2.0, "bridged", "gap"},
                    {11000, 10.0, "background:W3", "."},
                    {13000, 12.0, ".", "."},
                    {500, 0, "background:W2", "."},
                    {2500, 4.0, ".", "."}}});
  // 4 per kb over 1 Mb (the map files' own test writes these rows).
  cases.push_back({"one megabase",
                   {Win(1, "20", 1, 1000001, 1, 1000001)},
                   {Res(true, 4, {1, 1000001})},
                   {{1, 0, "background:W1", "."}, {1000001, 4000.0, ".", "."}}});
  return cases;
}

ScanOutput OutputOf(const MapCase& c) {
  ScanOutput out;
  out.trialRate = kRates;
  out.windows = c.windows;
  out.results = c.results;
  return out;
}

}  // namespace

TEST(GeneticMap, PiecesOfSmallScans) {
  for (const MapCase& c : Cases()) {
    const std::vector<MapRow> rows = BuildGeneticMap(OutputOf(c));
    ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string at = c.name + ", row " + std::to_string(i);
      EXPECT_EQ(rows[i].pos, c.rows[i].pos) << at;
      EXPECT_NEAR(rows[i].cumRho, c.rows[i].cumRho, 1e-9) << at;
      EXPECT_EQ(rows[i].source, c.rows[i].source) << at;
      EXPECT_EQ(rows[i].flags, c.rows[i].flags) << at;
      const bool last = i + 1 == rows.size() || rows[i + 1].chrom != rows[i].chrom;
      EXPECT_EQ(rows[i].last, last) << at;
      // The interval's rate times its length is the map's difference.
      if (!last) {
        EXPECT_NEAR(rows[i].rhoPerKb * (rows[i + 1].pos - rows[i].pos) / 1000.0,
                    rows[i + 1].cumRho - rows[i].cumRho, 1e-9)
            << at;
      }
    }
  }
}

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::vector<std::string>> Fields(const std::string& text, char sep, bool header) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, sep);) f.push_back(x);
    rows.push_back(f);
  }
  return rows;
}

// A program found on PATH, run with the arguments.
RunResult Tool(std::vector<std::string> argv) {
  argv.insert(argv.begin(), "/usr/bin/env");
  return RunProgram(argv);
}

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// A simulated chromosome 20 of numHap haplotypes over 400 kb with hotspots,
// as a phased VCF, scanned with --genetic-map and the table; with mask, a
// mask over 150-200 kb splits the windows.
struct MapScan {
  std::string vcf, mask, prefix;
};

MapScan ScanWithMap(const TempDir& dir, bool mask, const std::vector<std::string>& extra,
                    int numHap = 12, const std::string& table = kTable12) {
  MapScan m;
  m.vcf = dir.path + "/c20.vcf.gz";
  RunResult s = RunProgram({QZ_SIM_BIN, "-n", std::to_string(numHap), "--length", "400", "--theta", "2", "--rho", "0.5",
                            "--hotspot", "60,62,150", "--hotspot", "250,252,150", "--hotspot",
                            "330,332,100", "--seed", "21", "--chrom", "20", "-o", dir.path + "/sim",
                            "--vcf", m.vcf});
  EXPECT_EQ(s.status, 0) << s.err;
  m.mask = dir.File("mask.bed", "20\t150000\t200000\n");
  m.prefix = dir.path + "/m";
  std::vector<std::string> argv = {QZ_SCAN_BIN, "--vcf", m.vcf, "--table", table, "--quiet",
                                   "-T", "12", "--window-snps", "400", "--overlap-snps", "60",
                                   "--max-gap", "20", "--genetic-map", "--threads", "4", "--out",
                                   m.prefix};
  if (mask) argv.insert(argv.end(), {"--exclude", m.mask});
  argv.insert(argv.end(), extra.begin(), extra.end());
  RunResult r = RunProgram(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  return m;
}

}  // namespace

// The map of a real scan: cumulative cM never decreases, rate times length
// is the cM difference, the three forms and the companion agree row by row,
// the mask is bridged and flagged, and the scan in steps writes the same
// files.
TEST(GeneticMap, ScanWritesConsistentFormsAndStepsAgree) {
  TempDir dir;
  const MapScan m = ScanWithMap(dir, true, {"-F", "0"});
  const std::string tsv = ReadFile(m.prefix + ".map.tsv");
  const auto comp = Fields(tsv, '\t', true);
  const auto hap = Fields(ReadFile(m.prefix + ".hapmap.txt"), ' ', true);
  const auto shp = Fields(ReadFile(m.prefix + ".shapeit.gmap"), '\t', true);
  const auto plk = Fields(ReadFile(m.prefix + ".plink.map"), '\t', false);
  ASSERT_GE(comp.size(), 500u);
  ASSERT_EQ(hap.size(), comp.size());
  ASSERT_EQ(shp.size(), comp.size());
  ASSERT_EQ(plk.size(), comp.size());
  EXPECT_EQ(Lines(ReadFile(m.prefix + ".hapmap.txt"))[0], "chr position COMBINED_rate(cM/Mb) Genetic_Map(cM)");
  EXPECT_EQ(Lines(ReadFile(m.prefix + ".shapeit.gmap"))[0], "pos\tchr\tcM");
  bool gap = false, hot = false;
  for (size_t i = 0; i < comp.size(); ++i) {
    const auto& c = comp[i];
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(hap[i][0], "20");
    EXPECT_EQ(hap[i][1], c[1]);
    EXPECT_EQ(hap[i][3], c[4]);
    EXPECT_EQ(shp[i][0], c[1]);
    EXPECT_EQ(shp[i][2], c[4]);
    EXPECT_EQ(plk[i][1], "20:" + c[1]);
    EXPECT_EQ(plk[i][2], c[4]);
    EXPECT_EQ(plk[i][3], c[1]);
    if (i + 1 == comp.size()) {
      EXPECT_EQ(c[2], ".");
      EXPECT_EQ(hap[i][2], "0.000000");
      break;
    }
    EXPECT_EQ(hap[i][2], c[3]);
    const double len = std::atof(comp[i + 1][1].c_str()) - std::atof(c[1].c_str());
    const double dcm = std::atof(comp[i + 1][4].c_str()) - std::atof(c[4].c_str());
    ASSERT_GT(len, 0) << c[1];
    EXPECT_GE(dcm, 0) << c[1];
    EXPECT_NEAR(std::atof(c[3].c_str()) * len / 1e6, dcm, 2e-8 + 1e-6 * dcm) << c[1];
    gap = gap || (c[5] == "bridged" && c[6] == "gap");
    hot = hot || c[5].find("hotspot:20_hs") != std::string::npos;
  }
  EXPECT_TRUE(gap) << "the mask over 150-200 kb is bridged";
  EXPECT_TRUE(hot);

  // In steps: plan, windows, merge with the map.
  const std::string plan = dir.path + "/plan.tsv";
  const std::vector<std::string> opts = {"--table", kTable12, "-T", "12", "--window-snps", "400",
                                         "--overlap-snps", "60", "--max-gap", "20", "--exclude", m.mask,
                                         "-F", "0", "--quiet"};
  std::vector<std::string> argv = {QZ_SCAN_BIN, "--vcf", m.vcf, "--make-plan", plan};
  argv.insert(argv.end(), opts.begin(), opts.end());
  ASSERT_EQ(RunProgram(argv).status, 0);
  std::vector<std::string> merge = {QZ_SCAN_BIN, "--plan", plan, "--merge", "--genetic-map",
                                    "--out", dir.path + "/steps", "--quiet"};
  const int numWindows = static_cast<int>(Lines(ReadFile(m.prefix + ".windows.tsv")).size()) - 1;
  ASSERT_GE(numWindows, 3);
  for (int w = 1; w <= numWindows; ++w) {
    const std::string part = dir.path + "/w" + std::to_string(w) + ".part";
    argv = {QZ_SCAN_BIN, "--vcf", m.vcf, "--plan", plan, "--window", std::to_string(w), "--out", part};
    argv.insert(argv.end(), opts.begin(), opts.end());
    RunResult r = RunProgram(argv);
    ASSERT_EQ(r.status, 0) << r.err;
    merge.push_back(part);
  }
  RunResult r = RunProgram(merge);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* suffix : {".map.tsv", ".hapmap.txt", ".shapeit.gmap", ".plink.map"})
    EXPECT_EQ(ReadFile(dir.path + "/steps" + suffix), ReadFile(m.prefix + suffix)) << suffix;
  // A window result whose map SNPs are out of order is refused, naming it.
  const std::string part = ReadFile(merge.back());
  const size_t at = part.find("\nsnps\t");
  ASSERT_NE(at, std::string::npos);
  const std::string bad = dir.File("bad.part", part.substr(0, at) + "\nsnps\t500,400\n");
  merge.back() = bad;
  merge[6] = dir.path + "/badmerge";
  r = RunProgram(merge);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.part: line "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the SNP positions must be increasing"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(FileExists(dir.path + "/badmerge.map.tsv"));

  // --map-format and --map-ne: only the forms asked for; cM scale with 1/Ne.
  TempDir two;
  const MapScan k = ScanWithMap(two, true, {"-F", "0", "--map-format", "plink", "--map-ne", "20000"});
  EXPECT_EQ(FilesIn(two.path), (std::vector<std::string>{"c20.vcf.gz", "c20.vcf.gz.tbi", "m.background.bedGraph",
                                                           "m.hotspots.bed", "m.map.tsv", "m.plink.map",
                                                           "m.windows.tsv", "mask.bed", "sim"}));
  const auto half = Fields(ReadFile(k.prefix + ".map.tsv"), '\t', true);
  ASSERT_EQ(half.size(), comp.size());
  EXPECT_NEAR(std::atof(half.back()[4].c_str()) * 2, std::atof(comp.back()[4].c_str()), 1e-6);
  EXPECT_NE(Lines(ReadFile(k.prefix + ".map.tsv"))[0].find("[Ne=20000,--map-ne]"), std::string::npos);

  // A size history read from a file gives its present size as the map's Ne
  // (one epoch: the analysis is that of constant size), and --map-ne wins.
  TempDir three;
  const std::string sizes = three.File("sizes.txt", "0 20000\n");
  const MapScan h = ScanWithMap(three, true, {"-F", "0", "--map-format", "plink", "--sizes-file", sizes});
  const auto byHistory = Fields(ReadFile(h.prefix + ".map.tsv"), '\t', true);
  ASSERT_EQ(byHistory.size(), half.size());
  EXPECT_EQ(byHistory.back()[4], half.back()[4]);
  EXPECT_NE(Lines(ReadFile(h.prefix + ".map.tsv"))[0].find("[Ne=20000,--sizes-file]"), std::string::npos);
  TempDir four;
  const std::string sizes4 = four.File("sizes.txt", "0 20000\n");
  const MapScan g = ScanWithMap(four, true, {"-F", "0", "--map-format", "plink", "--sizes-file", sizes4,
                                             "--map-ne", "10000"});
  EXPECT_EQ(Fields(ReadFile(g.prefix + ".map.tsv"), '\t', true).back()[4], comp.back()[4]);
}

// The map's consumers: Beagle 5 phases the unphased sample (20 individuals:
// SHAPEIT4 phases no fewer) with map= the PLINK map, SHAPEIT4 with --map the
// SHAPEIT map, and PLINK 1.9 reads the PLINK map beside the sample's .ped
// (its .bim keeps the map's cM); a broken map makes each fail, so that
// running to the end means the map was read. One scan serves the three.
class MapConsumers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::string table = dir_->path + "/lk40.txt";
    ASSERT_EQ(RunProgram({QZ_TABLE_BIN, "--compute", "-n", "40", "--theta", "0.002", "--threads", "4",
                          "-o", table})
                  .status,
              0);
    scan_ = new MapScan(ScanWithMap(*dir_, false, {"-F", "0"}, 40, table));
    // The same sample with its genotypes unphased, plain and bgzipped.
    unphased_ = dir_->path + "/unphased.vcf";
    ASSERT_EQ(std::system(("zcat " + scan_->vcf + " | sed '/^#/!s/|/\\//g' > " + unphased_).c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete scan_;
    delete dir_;
  }
  // The file with field `field` of line `line` set to -1 (cM that fall).
  static std::string Broken(const std::string& file, int line, int field) {
    const std::string out = file + ".broken";
    const std::string awk = "awk -F'\t' -v OFS='\t' 'NR==" + std::to_string(line) + "{$" +
                            std::to_string(field) + "=-1}1' " + file + " > " + out;
    EXPECT_EQ(std::system(awk.c_str()), 0);
    return out;
  }
  static TempDir* dir_;
  static MapScan* scan_;
  static std::string unphased_;
};

TempDir* MapConsumers::dir_ = nullptr;
MapScan* MapConsumers::scan_ = nullptr;
std::string MapConsumers::unphased_;

TEST_F(MapConsumers, BeaglePhasesWithThePlinkMap) {
  if (!Have("beagle")) GTEST_SKIP() << "beagle is not installed (Debian: beagle)";
  const std::string d = dir_->path, map = scan_->prefix + ".plink.map";
  RunResult r = Tool({"beagle", "gt=" + unphased_, "map=" + map, "out=" + d + "/bgl", "nthreads=2", "seed=3"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(FileExists(d + "/bgl.vcf.gz"));
  EXPECT_NE(ReadFile(d + "/bgl.log").find("finished"), std::string::npos);
  RunResult bad = Tool({"beagle", "gt=" + unphased_, "map=" + Broken(map, 5, 3), "out=" + d + "/bglbad",
                        "nthreads=2"});
  EXPECT_NE(bad.status, 0) << "beagle took a decreasing map";
}

TEST_F(MapConsumers, Shapeit4PhasesWithTheShapeitMap) {
  if (!Have("shapeit4")) GTEST_SKIP() << "shapeit4 is not installed (Debian: shapeit4)";
  const std::string d = dir_->path, map = scan_->prefix + ".shapeit.gmap";
  const std::string gz = d + "/unphased.vcf.gz";
  ASSERT_EQ(Tool({"bgzip", "-f", "-k", unphased_}).status, 0);
  ASSERT_EQ(Tool({"tabix", "-f", "-p", "vcf", gz}).status, 0);
  RunResult r = Tool({"shapeit4", "--input", gz, "--map", map, "--region", "20", "--output", d + "/sh.vcf.gz",
                      "--thread", "2", "--seed", "3"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(FileExists(d + "/sh.vcf.gz"));
  RunResult bad = Tool({"shapeit4", "--input", gz, "--map", Broken(map, 6, 3), "--region", "20", "--output",
                        d + "/shbad.vcf.gz"});
  EXPECT_NE(bad.status, 0) << "shapeit4 took a decreasing map";
}

TEST_F(MapConsumers, Plink19ReadsThePlinkMap) {
  if (!Have("plink1.9")) GTEST_SKIP() << "plink1.9 is not installed (Debian: plink1.9)";
  const std::string d = dir_->path, map = scan_->prefix + ".plink.map";
  // The .ped of the sample (every SNP is a map SNP at -F 0), then the .ped
  // with the scan's map.
  RunResult r = Tool({"plink1.9", "--vcf", scan_->vcf, "--recode", "--out", d + "/p"});
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(Lines(ReadFile(d + "/p.map")).size(), Lines(ReadFile(map)).size());
  r = Tool({"plink1.9", "--ped", d + "/p.ped", "--map", map, "--make-bed", "--out", d + "/q"});
  EXPECT_EQ(r.status, 0) << r.out;
  const auto bim = Fields(ReadFile(d + "/q.bim"), '\t', false);
  const auto rows = Fields(ReadFile(map), '\t', false);
  ASSERT_EQ(bim.size(), rows.size());
  for (size_t i = 0; i < bim.size(); ++i) {
    EXPECT_EQ(bim[i][1], rows[i][1]);
    EXPECT_NEAR(std::atof(bim[i][2].c_str()), std::atof(rows[i][2].c_str()), 1e-6) << rows[i][1];
    EXPECT_EQ(bim[i][3], rows[i][3]);
  }
  const std::string shortMap = dir_->File("short.map", ReadFile(map).substr(0, 200));
  RunResult bad = Tool({"plink1.9", "--ped", d + "/p.ped", "--map", shortMap, "--make-bed", "--out", d + "/q2"});
  EXPECT_NE(bad.status, 0) << "plink1.9 took a map of other variants";
}

// The map's options refused with one line and no output, and a map file
// that cannot be written stops the scan before any output is written.
TEST(GeneticMap, OptionsRefusedWithOneLine) {
  TempDir dir;
  SimSet s = Simulate(dir, "ok", {"-n", "12", "--length", "30", "--theta", "2", "--seed", "3"});
  struct Case {
    std::vector<std::string> args;
    std::string needle;
  } cases[] = {
      {{"--map-ne", "20000"}, "--map-ne needs --genetic-map"},
      {{"--map-format", "plink"}, "--map-format needs --genetic-map"},
      {{"--genetic-map", "--map-ne", "0"}, "--map-ne must be an effective population size"},
      {{"--genetic-map", "--map-ne", "big"}, "--map-ne must be an effective population size"},
      {{"--genetic-map", "--map-format", "vcf"}, "--map-format must be all or a comma-separated list"},
      {{"--genetic-map", "--map-format", "hapmap,"}, "--map-format must be all"},
      {{"--genetic-map=yes"}, "option --genetic-map takes no value"},
      {{"--background", "flat"}, "--background must be 'refit' or 'search'"},
      {{"--genetic-map", "--make-plan", dir.path + "/plan"}, "--genetic-map goes with a whole scan or --merge"},
  };
  const std::vector<std::string> before = FilesIn(dir.path);
  for (const Case& c : cases) {
    std::vector<std::string> argv = {QZ_SCAN_BIN, "--vcf", s.vcf, "--table", kTable12, "--out",
                                     dir.path + "/out"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = RunProgram(argv);
    EXPECT_EQ(r.status, 1) << c.needle;
    EXPECT_NE(r.err.find(c.needle), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(FilesIn(dir.path), before) << c.needle;
  }
  ASSERT_EQ(std::system(("mkdir " + dir.path + "/x.map.tsv").c_str()), 0);
  RunResult r = RunProgram({QZ_SCAN_BIN, "--vcf", s.vcf, "--table", kTable12, "--genetic-map", "--out",
                            dir.path + "/x", "--quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("x.map.tsv: cannot write the genetic map: it is a folder"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(FileExists(dir.path + "/x.hotspots.bed"));
  EXPECT_FALSE(FileExists(dir.path + "/x.hapmap.txt"));
}

}  // namespace qz
