// Whole scans against Quenzar: one window equals Quenzar on the same SNPs,
// each window of a long scan equals Quenzar on its exported files, and the
// outputs do not depend on the thread count, the file format or the
// converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "scan_fixture.h"

namespace qz {
namespace {

const std::string kTable12 = std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt";

// The first field of line 0 of a results file past the positions: the
// background rate.
std::string ResultsBackground(const std::string& results) {
  std::istringstream in(results);
  std::string f;
  for (int k = 0; k < 4; ++k) std::getline(in, f, '\t');
  return f;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string c;
    long long s1 = 0, s2 = 0;
    std::getline(x, c, '\t');
    x >> s1;
    std::getline(y, c, '\t');
    y >> s2;
    return s1 < s2;
  });
  return v;
}

// The chrom, start and end of BED rows.
std::vector<std::string> Intervals(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (const std::string& r : rows) {
    std::istringstream in(r);
    std::string chrom, start, end;
    std::getline(in, chrom, '\t');
    std::getline(in, start, '\t');
    std::getline(in, end, '\t');
    out.push_back(chrom + "\t" + start + "\t" + end);
  }
  return out;
}

RunResult Quenzar(const std::string& table, const std::string& locs, const std::string& sites,
                  const std::string& res, const std::vector<std::string>& options = {}) {
  std::vector<std::string> argv = {QZ_QUENZAR_BIN, table, locs, sites, res};
  argv.insert(argv.end(), options.begin(), options.end());
  return RunProgram(argv);
}

// Field k of a tab-separated line.
std::string FieldOf(const std::string& line, int k) {
  std::istringstream in(line);
  std::string f;
  for (int i = 0; i <= k; ++i) std::getline(in, f, '\t');
  return f;
}

}  // namespace

// One window over a simulated region: the scan's hotspots and background are
// Quenzar's on the simulator's own files, for phased haplotypes and for
// unphased genotypes with missing calls (found unphased in the VCF), with
// --background search; with the default refit of the background the
// hotspots are still Quenzar's and the background is a trial rate of its own.
TEST(ScanRun, OneWindowEqualsQuenzar) {
  TempDir dir;
  struct Case {
    std::string name;
    std::vector<std::string> sim;
    std::string mode;
  } cases[] = {
      {"hap", {"-n", "12", "--length", "60", "--theta", "2", "--rho", "0.3", "--hotspot", "20,22,150",
               "--hotspot", "40,42,150", "--seed", "4"},
       "haplotypes"},
      {"geno", {"-n", "12", "--length", "60", "--theta", "2", "--rho", "0.3", "--hotspot", "20,22,150",
                "--hotspot", "40,42,150", "--seed", "5", "--genotypes", "--missing", "0.02"},
       "genotypes"},
  };
  // The scan's own settings match Quenzar's run with -W 20 -P 30000; --settings
  // quenzar matches Quenzar's defaults.
  struct Settings {
    std::string name;
    std::vector<std::string> scan, quenzar;
  } settings[] = {{"scan", {}, {"-W", "20", "-T", "12", "-P", "30000"}}, {"quenzar", {"--settings", "quenzar"}, {"-T", "12"}}};
  for (const Settings& set : settings) {
    for (Case c : cases) {
      SimSet s = Simulate(dir, c.name + set.name, c.sim);
      c.name += "_" + set.name;
      std::vector<std::string> search = {"--vcf", s.vcf, "--table", kTable12, "--quiet", "-T", "12",
                                         "--background", "search"};
      search.insert(search.end(), set.scan.begin(), set.scan.end());
      ScanFiles f = RunScan(search, dir.path + "/" + c.name);
      ASSERT_EQ(f.run.status, 0) << f.run.err;
      std::vector<std::string> refitArgs = {"--vcf", s.vcf, "--table", kTable12, "--quiet", "-T", "12"};
      refitArgs.insert(refitArgs.end(), set.scan.begin(), set.scan.end());
      ScanFiles refit = RunScan(refitArgs, dir.path + "/" + c.name + "_refit");
      ASSERT_EQ(refit.run.status, 0) << refit.run.err;
      EXPECT_EQ(Intervals(BedRows(refit.bed)), Intervals(BedRows(f.bed))) << c.name;
      EXPECT_EQ(f.run.err, "");
      const std::string res = dir.path + "/" + c.name + ".res";
      RunResult q = Quenzar(kTable12, s.locs, s.sites, res, set.quenzar);
      ASSERT_EQ(q.status, 0) << q.err;
      const std::string results = ReadFile(res);
      EXPECT_EQ(Intervals(BedRows(f.bed)), Sorted(ResultsAsBed(results, "sim"))) << c.name;
      EXPECT_GE(BedRows(f.bed).size(), 1u) << c.name;
      std::vector<std::string> bg = BedRows(f.bedGraph);
      ASSERT_EQ(bg.size(), 2u);  // the track line and one core
      EXPECT_EQ(bg[1].substr(bg[1].rfind('\t') + 1), ResultsBackground(results));
      EXPECT_NE(f.windows.find("\t" + c.mode + "\t"), std::string::npos) << f.windows;
    }
  }
}

// --settings gives the defaults of -F -W -T -P (the outputs' options line
// states them); an option on the command line wins over either set.
TEST(ScanRun, SettingsGiveTheAnalysisDefaults) {
  TempDir dir;
  SimSet s = Simulate(dir, "set", {"-n", "12", "--length", "30", "--theta", "2", "--rho", "0.3", "--seed", "8"});
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{}, "# options: -F 0.05 -W 20 -T 35 -P 30000 "},
      {{"--settings", "scan"}, "# options: -F 0.05 -W 20 -T 35 -P 30000 "},
      {{"--settings", "quenzar"}, "# options: -F 0.05 -W 7 -T 26 -P 10000 "},
      {{"--settings", "quenzar", "-W", "9", "-F", "0.1"}, "# options: -F 0.1 -W 9 -T 26 -P 10000 "},
      {{"-T", "30", "--settings", "scan", "-P", "12000"}, "# options: -F 0.05 -W 20 -T 30 -P 12000 "},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--vcf", s.vcf, "--table", kTable12, "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ScanFiles f = RunScan(args, dir.path + "/s" + std::to_string(k++));
    ASSERT_EQ(f.run.status, 0) << f.run.err;
    EXPECT_NE(f.bed.find(c.line), std::string::npos) << c.line << "\n" << f.bed;
  }
}

// A table for more haplotypes than the samples have is derived as
// quenzar-table --from derives it.
TEST(ScanRun, DerivedTableEqualsTheToolsTable) {
  TempDir dir;
  SimSet s = Simulate(dir, "d", {"-n", "8", "--length", "50", "--theta", "2", "--rho", "0.3",
                                 "--hotspot", "20,22,200", "--seed", "6"});
  ScanFiles f = RunScan({"--vcf", s.vcf, "--table", kTable12, "--quiet", "-T", "10", "--export",
                         dir.path + "/exp"},
                        dir.path + "/d");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  const std::string derived = dir.path + "/lk8.txt";
  RunResult t = RunProgram({QZ_TABLE_BIN, "--from", kTable12, "-n", "8", "-o", derived});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(ReadFile(dir.path + "/exp/table_n8.txt"), ReadFile(derived));
  RunResult q = RunProgram({QZ_QUENZAR_BIN, derived, s.locs, s.sites, dir.path + "/d.res", "-T", "10"});
  ASSERT_EQ(q.status, 0) << q.err;
  EXPECT_EQ(Intervals(BedRows(f.bed)), Sorted(ResultsAsBed(ReadFile(dir.path + "/d.res"), "sim")));
}

// A scan of many windows: each window equals Quenzar on its exported files
// (the hotspots it reports are those of its core), and the outputs are the
// same on one thread and on several, and from BCF, bgzipped and plain VCF.
TEST(ScanRun, WindowsEqualQuenzarAndOutputsDoNotDependOnThreadsOrFormat) {
  TempDir dir;
  SimSet s = Simulate(dir, "long", {"-n", "12", "--length", "300", "--theta", "2", "--rho", "0.3",
                                    "--hotspot", "50,52,150", "--hotspot", "120,122,150", "--hotspot",
                                    "200,202,150", "--hotspot", "260,262,150", "--seed", "7"});
  const std::vector<std::string> common = {"--table", kTable12, "--quiet", "--window-snps", "500",
                                           "--overlap-snps", "80", "-T", "15"};
  std::vector<std::string> args = {"--vcf", s.vcf, "--threads", "1", "--export", dir.path + "/exp"};
  args.insert(args.end(), common.begin(), common.end());
  ScanFiles one = RunScan(args, dir.path + "/one");
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  std::vector<std::string> lines = Lines(one.windows);
  ASSERT_GE(lines.size(), 5u) << "a scan of several windows";
  // Each window against Quenzar on its files.
  std::istringstream list(ReadFile(dir.path + "/exp/windows.txt"));
  int windows = 0, reported = 0;
  std::vector<std::string> bed = BedRows(one.bed);
  for (std::string line; std::getline(list, line);) {
    std::istringstream in(line);
    std::string id, table, locs, sites;
    in >> id >> table >> locs >> sites;
    std::vector<std::string> q = {QZ_QUENZAR_BIN, dir.path + "/exp/" + table,
                                  dir.path + "/exp/" + locs, dir.path + "/exp/" + sites,
                                  dir.path + "/exp/" + id + ".res"};
    for (std::string w; in >> w;) q.push_back(w);
    RunResult r = RunProgram(q);
    ASSERT_EQ(r.status, 0) << id << ": " << r.err;
    // The window's row of windows.tsv: its core and the number found.
    std::istringstream row(lines[static_cast<size_t>(++windows)]);
    std::vector<std::string> f;
    for (std::string x; std::getline(row, x, '\t');) f.push_back(x);
    ASSERT_EQ("w" + f[0], id);
    const long long coreFrom = std::atoll(f[4].c_str()), coreTo = std::atoll(f[5].c_str());
    std::vector<std::string> found = ResultsAsBed(ReadFile(dir.path + "/exp/" + id + ".res"), "sim");
    EXPECT_EQ(std::to_string(found.size()), f[15]) << id;
    std::vector<std::string> owned;
    for (const std::string& h : found) {
      std::istringstream hi(h);
      std::string chrom;
      long long a = 0, b = 0;
      hi >> chrom >> a >> b;
      const double mid = (a + b) / 2.0;
      if (mid >= coreFrom && mid < coreTo + 1) owned.push_back(h);
    }
    std::vector<std::string> mine;
    for (const std::string& b : bed)
      if (FieldOf(b, 9) == f[0]) mine.push_back(b);
    EXPECT_EQ(Intervals(mine), Sorted(owned)) << id;
    reported += static_cast<int>(owned.size());
  }
  EXPECT_EQ(windows + 1, static_cast<int>(lines.size()));
  EXPECT_EQ(reported, static_cast<int>(bed.size()));
  EXPECT_GE(reported, 2);

  // Several threads; BCF and plain VCF.
  const std::string bcf = dir.path + "/long.bcf", plain = dir.path + "/long.vcf";
  ASSERT_EQ(RunProgram({QZ_SIM_BIN, "-n", "12", "--length", "300", "--theta", "2", "--rho", "0.3",
                        "--hotspot", "50,52,150", "--hotspot", "120,122,150", "--hotspot",
                        "200,202,150", "--hotspot", "260,262,150", "--seed", "7", "-o",
                        dir.path + "/again", "--vcf", bcf})
                .status,
            0);
  ASSERT_EQ(std::system(("zcat " + s.vcf + " > " + plain).c_str()), 0);
  for (const std::vector<std::string>& v :
       {std::vector<std::string>{"--vcf", s.vcf, "--threads", "6"},
        std::vector<std::string>{"--vcf", bcf, "--threads", "3"},
        std::vector<std::string>{"--vcf", plain, "--threads", "2"}}) {
    std::vector<std::string> a = v;
    a.insert(a.end(), common.begin(), common.end());
    ScanFiles other = RunScan(a, dir.path + "/other");
    ASSERT_EQ(other.run.status, 0) << other.run.err;
    EXPECT_EQ(other.bed, one.bed) << v[1];
    EXPECT_EQ(other.bedGraph, one.bedGraph) << v[1];
    EXPECT_EQ(WithoutSeconds(other.windows), WithoutSeconds(one.windows)) << v[1];
  }
}

// Threads shared inside windows: a chromosome analysed as one window, and
// one cut into windows of unequal sizes (started largest first), give the
// same files on 1, 2 and 8 threads, with and without calibration.
TEST(ScanRun, ThreadsInsideWindowsGiveTheSameFiles) {
  TempDir dir;
  SimSet s = Simulate(dir, "w", {"-n", "12", "--length", "200", "--theta", "2", "--rho", "0.3",
                                 "--hotspot", "30,32,150", "--hotspot", "90,92,150", "--hotspot",
                                 "150,152,150", "--seed", "12"});
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"one window", {"--window-snps", "100000", "--overlap-snps", "0"}},
      {"unequal windows",
       {"--window-snps", "300", "--overlap-snps", "40", "--max-gap", "10", "--exclude",
        dir.File("mask.bed", "sim\t40000\t60000\n")}},
      {"calibrated", {"--window-snps", "900", "--overlap-snps", "60", "--calibrate", "4"}},
  };
  for (const Case& c : cases) {
    std::vector<ScanFiles> runs;
    for (const char* threads : {"1", "2", "8"}) {
      std::vector<std::string> a = {"--vcf", s.vcf, "--table", kTable12, "--quiet", "-T", "12",
                                    "--threads", threads};
      a.insert(a.end(), c.args.begin(), c.args.end());
      runs.push_back(RunScan(a, dir.path + "/t" + threads));
      ASSERT_EQ(runs.back().run.status, 0) << c.name << ": " << runs.back().run.err;
    }
    EXPECT_GE(BedRows(runs[0].bed).size(), 1u) << c.name;
    if (std::string(c.name) == "unequal windows") {
      EXPECT_GE(Lines(runs[0].windows).size(), 4u) << runs[0].windows;
    }
    for (size_t k = 1; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].bed, runs[0].bed) << c.name << ", run " << k;
      EXPECT_EQ(runs[k].bedGraph, runs[0].bedGraph) << c.name << ", run " << k;
      EXPECT_EQ(WithoutSeconds(runs[k].windows), WithoutSeconds(runs[0].windows)) << c.name;
    }
  }
}

// Several chromosomes: windows and hotspots in the file's order, each
// chromosome as it is alone.
TEST(ScanRun, SeveralChromosomesInFileOrder) {
  TempDir dir;
  const std::vector<std::string> sim = {"-n", "12", "--length", "60", "--theta", "2", "--rho",
                                        "0.3", "--hotspot", "20,22,150", "--seed"};
  std::vector<std::string> a = sim, b = sim;
  a.insert(a.end(), {"8", "--chrom", "zeta"});
  b.insert(b.end(), {"9", "--chrom", "alpha"});
  SimSet sa = Simulate(dir, "a", a), sb = Simulate(dir, "b", b);
  // zeta's records, then alpha's, under one header.
  const std::string both = dir.path + "/both.vcf";
  ASSERT_EQ(std::system(("(zcat " + sa.vcf + " | grep '^##'; zcat " + sb.vcf +
                         " | grep '^##contig'; zcat " + sa.vcf + " | grep '^#CHROM'; zcat " + sa.vcf +
                         " | grep -v '^#'; zcat " + sb.vcf + " | grep -v '^#') > " + both)
                            .c_str()),
            0);
  ScanFiles f = RunScan({"--vcf", both, "--table", kTable12, "--quiet", "-T", "12"}, dir.path + "/both");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  ScanFiles fa = RunScan({"--vcf", sa.vcf, "--table", kTable12, "--quiet", "-T", "12"}, dir.path + "/sa");
  ScanFiles fb = RunScan({"--vcf", sb.vcf, "--table", kTable12, "--quiet", "-T", "12"}, dir.path + "/sb");
  ASSERT_GE(BedRows(fa.bed).size() + BedRows(fb.bed).size(), 1u);
  std::vector<std::string> want = BedRows(fa.bed);
  for (const std::string& r : BedRows(fb.bed)) {
    // Window 1 of b is window 2 of both.
    std::string x = r;
    x.replace(x.rfind("\t1\t"), 3, "\t2\t");
    want.push_back(x);
  }
  EXPECT_EQ(BedRows(f.bed), want);
  std::vector<std::string> w = Lines(f.windows);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[1].substr(0, 7), "1\tzeta\t");
  EXPECT_EQ(w[2].substr(0, 8), "2\talpha\t");
}

// An independent converter: vcftools' LDhat files of the same VCF give
// Quenzar the scan's hotspots, phased and unphased.
TEST(ScanRun, EqualsQuenzarOnVcftoolsConversion) {
  if (std::system("command -v vcftools > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "vcftools is not installed (Debian: vcftools)";
  TempDir dir;
  for (bool unphased : {false, true}) {
    std::vector<std::string> sim = {"-n", "12", "--length", "60", "--theta", "2", "--rho", "0.3",
                                    "--hotspot", "20,22,150", "--hotspot", "40,42,150", "--seed",
                                    unphased ? "12" : "11"};
    if (unphased) sim.push_back("--genotypes");
    SimSet s = Simulate(dir, unphased ? "u" : "p", sim);
    const std::string out = dir.path + (unphased ? "/vu" : "/vp");
    const std::string cmd = "vcftools --gzvcf " + s.vcf + (unphased ? " --ldhat-geno" : " --ldhat") +
                            " --chr sim --out " + out + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    RunResult q = Quenzar(kTable12, out + ".ldhat.locs", out + ".ldhat.sites", out + ".res", ScanDefaultsForQuenzar());
    ASSERT_EQ(q.status, 0) << q.err;
    ScanFiles f = RunScan({"--vcf", s.vcf, "--table", kTable12, "--quiet"}, out);
    ASSERT_EQ(f.run.status, 0) << f.run.err;
    EXPECT_EQ(Intervals(BedRows(f.bed)), Sorted(ResultsAsBed(ReadFile(out + ".res"), "sim")))
        << (unphased ? "unphased" : "phased");
  }
}

// The real 1000 Genomes VCF (when the shared data are present): the scan's
// hotspots of 5 samples over chr22:50.30-51.00 Mb equal Quenzar's on
// vcftools' conversion with the table derived for 10 haplotypes.
TEST(ScanRun, RealVcfEqualsQuenzarOnVcftoolsConversion) {
  const std::string data = QZ_SHARED_DATA;
  if (!FileExists(data + "/real/chr22.vcf.gz") || !FileExists(data + "/tables/lk_n20_t0.001.txt"))
    GTEST_SKIP() << "shared data not present";
  if (std::system("command -v vcftools > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "vcftools is not installed (Debian: vcftools)";
  TempDir dir;
  const std::string table = data + "/tables/lk_n20_t0.001.txt";
  const std::string cmd = "vcftools --gzvcf " + data +
                          "/real/chr22.vcf.gz --remove-indels --min-alleles 2 --max-alleles 2 "
                          "--ldhat --chr 22 --out " +
                          dir.path + "/v > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_EQ(RunProgram({QZ_TABLE_BIN, "--from", table, "-n", "10", "-o", dir.path + "/lk10.txt"}).status, 0);
  RunResult q = Quenzar(dir.path + "/lk10.txt", dir.path + "/v.ldhat.locs", dir.path + "/v.ldhat.sites",
                        dir.path + "/v.res");
  ASSERT_EQ(q.status, 0) << q.err;
  ScanFiles f = RunScan({"--vcf", data + "/real/chr22.vcf.gz", "--table", table, "--region",
                         "22:50300000-51000000", "--settings", "quenzar"},
                        dir.path + "/s");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  EXPECT_EQ(Intervals(BedRows(f.bed)), Sorted(ResultsAsBed(ReadFile(dir.path + "/v.res"), "22")));
  EXPECT_EQ(BedRows(f.bed).size(), 8u);
  EXPECT_NE(f.run.err.find("2045 biallelic SNPs kept"), std::string::npos) << f.run.err;
}

}  // namespace qz

namespace qz {
namespace {

// The tab-separated fields of a row.
std::vector<std::string> Fields(const std::string& row) {
  std::istringstream in(row);
  std::vector<std::string> f;
  for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
  return f;
}

// Runs the scan of `common` in steps into dir/plan.tsv, dir/partW and
// dir/merged (the windows last to first, so that their order cannot
// matter) and expects the merged files to be those of `one`, the scan in
// one process. merge is the merge command, window 1's part its last word.
void RunInSteps(const std::vector<std::string>& common, const std::string& dir, const ScanFiles& one,
                std::vector<std::string>& merge) {
  const std::string plan = dir + "/plan.tsv";
  std::vector<std::string> p = {QZ_SCAN_BIN};
  p.insert(p.end(), common.begin(), common.end());
  p.insert(p.end(), {"--make-plan", plan});
  ASSERT_EQ(RunProgram(p).status, 0);
  merge = {QZ_SCAN_BIN, "--plan", plan, "--merge", "--quiet", "--out", dir + "/merged"};
  for (int w = static_cast<int>(Lines(one.windows).size()) - 1; w >= 1; --w) {
    std::vector<std::string> job = {QZ_SCAN_BIN};
    job.insert(job.end(), common.begin(), common.end());
    const std::string part = dir + "/part" + std::to_string(w);
    job.insert(job.end(), {"--plan", plan, "--window", std::to_string(w), "--out", part});
    RunResult r = RunProgram(job);
    ASSERT_EQ(r.status, 0) << r.err;
    merge.push_back(part);
  }
  RunResult m = RunProgram(merge);
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(ReadFile(dir + "/merged.hotspots.bed"), one.bed);
  EXPECT_EQ(ReadFile(dir + "/merged.background.bedGraph"), one.bedGraph);
  EXPECT_EQ(WithoutSeconds(ReadFile(dir + "/merged.windows.tsv")), WithoutSeconds(one.windows));
}

}  // namespace

// The scan in steps (plan, one window a job, merge) gives the files of a
// scan in one process; a window run with other options, or a merge that
// lacks a window, fails.
TEST(ScanRun, StepsGiveTheFilesOfOneProcess) {
  TempDir dir;
  SimSet s = Simulate(dir, "steps", {"-n", "12", "--length", "200", "--theta", "2", "--rho", "0.3",
                                     "--hotspot", "50,52,150", "--hotspot", "120,122,150", "--genotypes",
                                     "--missing", "0.01", "--seed", "17"});
  const std::vector<std::string> common = {"--vcf", s.vcf, "--table", kTable12, "--quiet",
                                           "--window-snps", "300", "--overlap-snps", "40", "-T", "15"};
  std::vector<std::string> args = common;
  ScanFiles one = RunScan(args, dir.path + "/one");
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  const std::string plan = dir.path + "/plan.tsv";
  ASSERT_GE(Lines(one.windows).size(), 4u);
  std::vector<std::string> merge;
  RunInSteps(common, dir.path, one, merge);
  if (HasFatalFailure()) return;
  // A merge without window 1, and a window run with another threshold.
  merge.pop_back();
  RunResult m = RunProgram(merge);
  EXPECT_EQ(m.status, 1);
  EXPECT_NE(m.err.find("no result of window 1"), std::string::npos) << m.err;
  std::vector<std::string> job = {QZ_SCAN_BIN};
  job.insert(job.end(), common.begin(), common.end());
  job.insert(job.end(), {"-T", "20", "--plan", plan, "--window", "1", "--out", dir.path + "/x"});
  RunResult r = RunProgram(job);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the plan was made with other options"), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(dir.path + "/x"));
}

}  // namespace qz

namespace qz {

// A calibrated scan: p- and q-values in the BED, the null columns in the
// windows table, the same files on one thread and on several and in steps,
// and with --threshold calibrated every hotspot at most at the rate asked.
TEST(ScanRun, CalibratedScansAreDeterministicAndConsistent) {
  TempDir dir;
  SimSet s = Simulate(dir, "cal", {"-n", "12", "--length", "80", "--theta", "2", "--rho", "0.3",
                                   "--hotspot", "20,22,150", "--hotspot", "55,57,150", "--seed", "21"});
  const std::vector<std::string> common = {"--vcf", s.vcf, "--table", kTable12, "--quiet",
                                           "--window-snps", "400", "--overlap-snps", "50",
                                           "-T", "12", "--calibrate", "9", "--fpr", "0.2"};
  std::vector<std::string> a = common;
  a.insert(a.end(), {"--threads", "1"});
  ScanFiles one = RunScan(a, dir.path + "/one");
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  std::vector<std::string> b = common;
  b.insert(b.end(), {"--threads", "5"});
  ScanFiles five = RunScan(b, dir.path + "/five");
  ASSERT_EQ(five.run.status, 0) << five.run.err;
  EXPECT_EQ(five.bed, one.bed);
  EXPECT_EQ(five.bedGraph, one.bedGraph);
  EXPECT_EQ(WithoutSeconds(five.windows), WithoutSeconds(one.windows));
  EXPECT_NE(one.bed.find("#chrom\tstart\tend\tname\tscore\tstrand\trate\tgain\tbackground\twindow\tflag\tp_value\tq_value\n"),
            std::string::npos);
  const std::vector<std::string> rows = BedRows(one.bed);
  ASSERT_GE(rows.size(), 1u);
  for (const std::string& r : rows) {
    const std::vector<std::string> f = Fields(r);
    ASSERT_EQ(f.size(), 13u) << r;
    EXPECT_EQ(f[5], ".") << r;
    const double p = std::atof(f[11].c_str()), q = std::atof(f[12].c_str());
    // (1 + c) / 10 for c null gains at or above the hotspot's.
    EXPECT_NEAR(p * 10, std::round(p * 10), 1e-3) << r;
    EXPECT_GE(p, 0.1 - 1e-9);
    EXPECT_LE(p, 1.0);
    EXPECT_GE(q, p - 1e-9);
  }
  EXPECT_NE(Lines(one.windows)[0].find("\tbest_gain\tbest_p\tthreshold\tfpr_threshold\tnull_sets"),
            std::string::npos);

  // In steps.
  std::vector<std::string> merge;
  RunInSteps(common, dir.path, one, merge);
  if (HasFatalFailure()) return;

  // A constant history given is no history: the same files byte for byte
  // (but the seconds column) and the same summary.
  std::vector<std::string> flat = a;
  flat.insert(flat.end(), {"--sizes", "0:1"});
  ScanFiles given = RunScan(flat, dir.path + "/flat");
  ASSERT_EQ(given.run.status, 0) << given.run.err;
  EXPECT_EQ(given.bed, one.bed);
  EXPECT_EQ(given.bedGraph, one.bedGraph);
  EXPECT_EQ(WithoutSeconds(given.windows), WithoutSeconds(one.windows));
  // Under a bottleneck: other null sets (the history is part of their
  // key), the same files on one thread, on eight and in steps.
  std::vector<std::string> hist = common;
  hist.insert(hist.end(), {"--sizes", "0:1,0.02:0.1,0.06:1"});
  std::vector<std::string> h1 = hist, h8 = hist;
  h1.insert(h1.end(), {"--threads", "1"});
  h8.insert(h8.end(), {"--threads", "8"});
  ScanFiles b1 = RunScan(h1, dir.path + "/b1"), b8 = RunScan(h8, dir.path + "/b8");
  ASSERT_EQ(b1.run.status, 0) << b1.run.err;
  ASSERT_EQ(b8.run.status, 0) << b8.run.err;
  EXPECT_EQ(b8.bed, b1.bed);
  EXPECT_EQ(b8.bedGraph, b1.bedGraph);
  EXPECT_EQ(WithoutSeconds(b8.windows), WithoutSeconds(b1.windows));
  EXPECT_NE(WithoutSeconds(b1.windows), WithoutSeconds(one.windows));
  const std::vector<std::string> head = Fields(Lines(b1.windows)[0]);
  const auto column = [&](const std::string& name) {
    return static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
  };
  ASSERT_LT(column("model_check"), head.size());
  for (size_t w = 1; w < Lines(b1.windows).size(); ++w) {
    const std::vector<std::string> f = Fields(Lines(b1.windows)[w]);
    ASSERT_EQ(f.size(), head.size());
    EXPECT_NE(f[column("null_group")].find(":h"), std::string::npos) << f[column("null_group")];
    // The window's values and its null sets' 2.5-97.5 % ranges.
    for (const char* stat : {"tajima_d", "singletons", "one_rate"}) {
      const double v = std::atof(f[column(stat)].c_str());
      const double lo = std::atof(f[column(std::string(stat) + "_lo")].c_str());
      const double hi = std::atof(f[column(std::string(stat) + "_hi")].c_str());
      EXPECT_LE(lo, hi) << stat;
      const bool outside = v < lo - 1e-3 || v > hi + 1e-3;
      const std::string flags = f[column("model_check")];
      const std::string name = stat;
      if (outside) {
        EXPECT_NE(flags.find(name), std::string::npos) << stat << " " << flags;
      }
    }
  }
  merge.clear();
  RunInSteps(hist, dir.path, b1, merge);
  if (HasFatalFailure()) return;

  // The calibrated threshold: every hotspot's p-value at most 0.2.
  std::vector<std::string> c = common;
  c.insert(c.end(), {"--threshold", "calibrated"});
  ScanFiles cal = RunScan(c, dir.path + "/cal");
  ASSERT_EQ(cal.run.status, 0) << cal.run.err;
  for (const std::string& r : BedRows(cal.bed)) {
    const std::vector<std::string> f = Fields(r);
    EXPECT_LE(std::atof(f[11].c_str()), 0.2 + 1e-9) << r;
  }
  for (size_t w = 1; w < Lines(cal.windows).size(); ++w) {
    const std::vector<std::string> f = Fields(Lines(cal.windows)[w]);
    ASSERT_GE(f.size(), 26u);
    EXPECT_EQ(f[24], f[25]) << "threshold used = the --fpr threshold";  // threshold, fpr_threshold
  }
}

// Sequence and locs files as input: Quenzar's own hotspots, and a table
// derived when the file holds fewer haplotypes than the table.
TEST(ScanRun, LdhatFilesAsInput) {
  TempDir dir;
  const std::string ex = std::string(QZ_SOURCE_DIR) + "/examples/";
  ScanFiles f = RunScan({"--sites", ex + "sites.txt", "--locs", ex + "locs.txt", "--table", kTable12,
                         "--quiet", "--chrom", "ex", "--settings", "quenzar"},
                        dir.path + "/ex");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  RunResult q = Quenzar(kTable12, ex + "locs.txt", ex + "sites.txt", dir.path + "/ex.res");
  ASSERT_EQ(q.status, 0);
  EXPECT_EQ(Intervals(BedRows(f.bed)), Sorted(ResultsAsBed(ReadFile(dir.path + "/ex.res"), "ex")));
  EXPECT_EQ(BedRows(f.bed).size(), 3u);
  // Eight haplotypes of genotypes with missing characters: the table for
  // 8 derived from the one for 12.
  SimSet s = Simulate(dir, "g", {"-n", "8", "--length", "50", "--theta", "2", "--rho", "0.3", "--hotspot",
                                 "20,22,200", "--genotypes", "--missing", "0.02", "--seed", "6"});
  ScanFiles g = RunScan({"--sites", s.sites, "--locs", s.locs, "--table", kTable12, "--quiet", "-T", "8"},
                        dir.path + "/g");
  ASSERT_EQ(g.run.status, 0) << g.run.err;
  const std::string derived = dir.path + "/lk8.txt";
  ASSERT_EQ(RunProgram({QZ_TABLE_BIN, "--from", kTable12, "-n", "8", "-o", derived}).status, 0);
  q = Quenzar(derived, s.locs, s.sites, dir.path + "/g.res", {"-W", "20", "-T", "8", "-P", "30000"});
  ASSERT_EQ(q.status, 0) << q.err;
  EXPECT_EQ(Intervals(BedRows(g.bed)), Sorted(ResultsAsBed(ReadFile(dir.path + "/g.res"), "region")));
  EXPECT_NE(g.windows.find("\tgenotypes\t"), std::string::npos);
}

}  // namespace qz

namespace qz {

// The model check on a sample of a population that went through a deep
// bottleneck: against null sets of constant size most windows lie outside
// on Tajima's D and the summary suggests giving the size history; with the
// history given they lie inside and the summary does not.
TEST(ScanRun, ModelCheckSuggestsTheSizeHistory) {
  TempDir dir;
  const std::string history = "0:1,0.02:0.01,0.1:1";
  SimSet s = Simulate(dir, "bn", {"-n", "12", "--length", "100", "--theta", "20", "--rho", "5",
                                  "--sizes", history, "--seed", "4"});
  const std::vector<std::string> common = {"--vcf", s.vcf, "--table", kTable12, "--window-snps", "100",
                                           "--overlap-snps", "10", "--calibrate", "19", "--threads", "4"};
  auto flagged = [](const ScanFiles& f, int& windows) {
    const std::vector<std::string> head = Fields(Lines(f.windows)[0]);
    const size_t col = static_cast<size_t>(std::find(head.begin(), head.end(), "model_check") - head.begin());
    int n = 0;
    windows = 0;
    for (size_t w = 1; w < Lines(f.windows).size(); ++w) {
      const std::vector<std::string> row = Fields(Lines(f.windows)[w]);
      if (col >= row.size()) continue;
      ++windows;
      n += row[col].find("tajima_d") != std::string::npos;
    }
    return n;
  };
  ScanFiles none = RunScan(common, dir.path + "/none");
  ASSERT_EQ(none.run.status, 0) << none.run.err;
  int windows = 0;
  const int outside = flagged(none, windows);
  ASSERT_GE(windows, 3);
  EXPECT_GE(outside * 2, windows + 1) << none.windows;
  EXPECT_NE(none.run.err.find("model check: "), std::string::npos) << none.run.err;
  EXPECT_NE(none.run.err.find("give the population's size history"), std::string::npos) << none.run.err;
  std::vector<std::string> given = common;
  given.insert(given.end(), {"--sizes", history});
  ScanFiles with = RunScan(given, dir.path + "/with");
  ASSERT_EQ(with.run.status, 0) << with.run.err;
  EXPECT_LE(flagged(with, windows), 1) << with.windows;
  EXPECT_EQ(with.run.err.find("give the population's size history"), std::string::npos) << with.run.err;
}

}  // namespace qz
