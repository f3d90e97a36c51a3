// The Snakemake workflow (workflow/): its results equal one-process scans of
// each population and chromosome, a deleted window result is made again with
// the results that depend on it and nothing else, the schema refuses bad
// configurations, and the linter has nothing to say but that the rules name
// no software environment (the programs come from the build).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan_fixture.h"
#include "testutil.h"

namespace qz {
namespace {

const std::string kSource = QZ_SOURCE_DIR;
const std::string kTable12 = kSource + "/examples/lk_n12_t0.002.txt";
const std::vector<std::string> kOutputs = {"hotspots.bed", "background.bedGraph", "windows.tsv"};

bool HaveSnakemake() { return std::system("command -v snakemake > /dev/null 2>&1") == 0; }

#define REQUIRE_SNAKEMAKE()                                                      \
  if (!HaveSnakemake()) GTEST_SKIP() << "snakemake is not installed (Debian: snakemake)"

// A folder laid out as a deployed workflow: workflow/ (the project's, linked)
// and config/config.yaml, so that plain `snakemake` finds both.
std::string Deploy(const TempDir& dir, const std::string& name, const std::string& config) {
  const std::string d = dir.path + "/" + name;
  EXPECT_EQ(std::system(("mkdir -p '" + d + "/config' && ln -s '" + kSource + "/workflow' '" + d +
                         "/workflow'")
                            .c_str()),
            0);
  dir.File(name + "/config/config.yaml", config);
  return d;
}

// snakemake with the arguments, run in folder dir; its messages, which it
// writes to either stream, are all in err.
RunResult Snakemake(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/env", "-C", dir, "snakemake"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r = RunProgram(argv);
  r.err = r.out + r.err;
  r.out.clear();
  return r;
}

// The jobs of a dry run, each "RULE OUTPUTS" (or "RULE" for a job without
// outputs), sorted. A job's block starts with "rule NAME:" (or localrule,
// checkpoint, localcheckpoint).
std::vector<std::string> DryRunJobs(const RunResult& r) {
  std::vector<std::string> jobs;
  for (const std::string& line : Lines(r.err)) {
    const size_t space = line.find(' ');
    const std::string kind = line.substr(0, space);
    if ((kind == "rule" || kind == "localrule" || kind == "checkpoint" || kind == "localcheckpoint") &&
        space != std::string::npos && line.size() > space + 2 && line.back() == ':' &&
        line.find(' ', space + 1) == std::string::npos) {
      jobs.push_back(line.substr(space + 1, line.size() - space - 2));
    } else if (!jobs.empty() && line.compare(0, 12, "    output: ") == 0) {
      jobs.back() += " " + line.substr(12);
    }
  }
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Two chromosomes in one bgzipped, indexed VCF of 6 samples: chrA phased,
// chrB unphased genotypes with missing calls, each 150 kb with two hotspots.
struct TwoChromosomes {
  SimSet a, b;
  std::string vcf;
  static constexpr long long kLength = 150000;
};

TwoChromosomes SimulateTwoChromosomes(const TempDir& dir) {
  const std::vector<std::string> sim = {"-n", "12", "--length", "150", "--theta", "2", "--rho", "0.3",
                                        "--hotspot", "50,52,150", "--hotspot", "100,102,100"};
  std::vector<std::string> a = sim, b = sim;
  a.insert(a.end(), {"--seed", "8", "--chrom", "chrA"});
  b.insert(b.end(), {"--seed", "9", "--chrom", "chrB", "--genotypes", "--missing", "0.01"});
  TwoChromosomes t;
  t.a = Simulate(dir, "a", a);
  t.b = Simulate(dir, "b", b);
  // chrA's header lines with chrB's contig line, then chrA's records and chrB's.
  const std::string text = dir.path + "/both.txt";
  EXPECT_EQ(std::system(("(zcat " + t.a.vcf + " | grep '^##'; zcat " + t.b.vcf + " | grep '^##contig'; zcat " +
                         t.a.vcf + " | grep '^#CHROM'; zcat " + t.a.vcf + " | grep -v '^#'; zcat " + t.b.vcf +
                         " | grep -v '^#') > " + text)
                            .c_str()),
            0);
  t.vcf = WriteVcf(dir, "both.vcf.gz", ReadFile(text));
  return t;
}

// The one-process scan of one population (samples, or "" for all) and
// chromosome (`--region CHR`) into prefix; chrom "" scans the whole file.
void OneProcessScan(const std::string& vcf, const std::string& table, const std::string& chrom,
                    const std::string& samples,
                    const std::vector<std::string>& options, const std::string& prefix) {
  std::vector<std::string> argv = {QZ_SCAN_BIN, "--vcf", vcf, "--table", table, "--quiet"};
  if (!chrom.empty()) argv.insert(argv.end(), {"--region", chrom});
  if (!samples.empty()) argv.insert(argv.end(), {"--samples", samples});
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"--out", prefix});
  RunResult r = RunProgram(argv);
  ASSERT_EQ(r.status, 0) << r.err;
}

// results/POP/CHROM.* of a run equal the one-process scan at ref (the
// windows table but for its seconds column).
void ExpectSameFiles(const std::string& run, const std::string& pop, const std::string& chrom,
                     const std::string& ref) {
  const std::string got = run + "/results/" + pop + "/" + chrom;
  ASSERT_TRUE(FileExists(got + ".hotspots.bed")) << got;
  EXPECT_EQ(ReadFile(got + ".hotspots.bed"), ReadFile(ref + ".hotspots.bed")) << got;
  EXPECT_EQ(ReadFile(got + ".background.bedGraph"), ReadFile(ref + ".background.bedGraph")) << got;
  EXPECT_EQ(WithoutSeconds(ReadFile(got + ".windows.tsv")), WithoutSeconds(ReadFile(ref + ".windows.tsv")))
      << got;
}

const char kPopB[] = "ind1,ind3,ind4,ind6";

// The configuration of the simulated data: population A is every sample,
// B four of them; analysis options and window sizes as keys.
std::string SimConfig(const std::string& vcf, bool plot) {
  return "vcf: " + Quoted(vcf) + "\ntable: " + Quoted(kTable12) +
         "\npopulations:\n  A: all\n  B: [ind1, ind3, ind4, ind6]\n"
         "analysis:\n  threshold: 15\nwindows:\n  snps: 300\n  overlap: 40\n"
         "build: " +
         Quoted(QZ_BUILD_DIR) + "\nplot: " + (plot ? "true" : "false") + "\n";
}
const std::vector<std::string> kSimOptions = {"-T", "15", "--window-snps", "300", "--overlap-snps", "40"};

TEST(Workflow, ResultsEqualOneProcessScans) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  TwoChromosomes t = SimulateTwoChromosomes(dir);
  const std::string run = Deploy(dir, "run", SimConfig(t.vcf, true));
  RunResult r = Snakemake(run, {"--cores", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t hotspots = 0;
  for (const std::string pop : {"A", "B"}) {
    for (const std::string chrom : {"chrA", "chrB"}) {
      const std::string ref = dir.path + "/ref_" + pop + "_" + chrom;
      OneProcessScan(t.vcf, kTable12, chrom, pop == "A" ? "" : kPopB, kSimOptions, ref);
      ExpectSameFiles(run, pop, chrom, ref);
      EXPECT_GE(Lines(ReadFile(ref + ".windows.tsv")).size(), 3u) << "one window or none: " << ref;
      hotspots += BedRows(ReadFile(ref + ".hotspots.bed")).size();
      EXPECT_NE(ReadFile(run + "/results/" + pop + "/" + chrom + ".svg").find("<svg"), std::string::npos);
    }
  }
  EXPECT_GE(hotspots, 2u);
  // Each step left its log and benchmark.
  EXPECT_TRUE(FileExists(run + "/logs/merge/B/chrB.log"));
  EXPECT_TRUE(FileExists(run + "/benchmarks/window/A/chrA/1.tsv"));
}

// Calibrated: the window jobs share null sets (one job per distinct key),
// which must give the p-values, q-values and thresholds of the one-process
// scan that shares them between windows.
TEST(Workflow, CalibratedResultsEqualOneProcessScans) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  TwoChromosomes t = SimulateTwoChromosomes(dir);
  const std::string run =
      Deploy(dir, "run", SimConfig(t.vcf, false) + "calibrate: 19\nfpr: 0.1\nchromosomes: [chrA, chrB]\n");
  RunResult r = Snakemake(run, {"--cores", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> options = kSimOptions;
  options.insert(options.end(), {"--calibrate", "19", "--fpr", "0.1"});
  for (const std::string chrom : {"chrA", "chrB"}) {
    const std::string ref = dir.path + "/ref_B_" + chrom;
    OneProcessScan(t.vcf, kTable12, chrom, kPopB, options, ref);
    ExpectSameFiles(run, "B", chrom, ref);
    EXPECT_NE(ReadFile(ref + ".windows.tsv").find("\tbest_p\t"), std::string::npos) << ref;
  }
}

// Calibrated, a history for one population and none for the other: each
// population's null sets are simulated under its own history (their keys
// differ, so no null-set job serves both), and the results are the
// one-process scans'.
TEST(Workflow, CalibratedHistoriesPerPopulation) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  TwoChromosomes t = SimulateTwoChromosomes(dir);
  const std::string run = Deploy(dir, "run",
                                 SimConfig(t.vcf, false) + "calibrate: 19\nfpr: 0.1\nchromosomes: [chrA]\n"
                                                           "history:\n  A: {sizes: '0:1,0.02:0.1,0.06:1'}\n");
  RunResult r = Snakemake(run, {"--cores", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> a = kSimOptions, b = kSimOptions;
  a.insert(a.end(), {"--calibrate", "19", "--fpr", "0.1", "--sizes", "0:1,0.02:0.1,0.06:1"});
  b.insert(b.end(), {"--calibrate", "19", "--fpr", "0.1"});
  OneProcessScan(t.vcf, kTable12, "chrA", "", a, dir.path + "/refA");
  OneProcessScan(t.vcf, kTable12, "chrA", kPopB, b, dir.path + "/refB");
  ExpectSameFiles(run, "A", "chrA", dir.path + "/refA");
  ExpectSameFiles(run, "B", "chrA", dir.path + "/refB");
  const std::string windowsA = ReadFile(run + "/results/A/chrA.windows.tsv");
  const std::string windowsB = ReadFile(run + "/results/B/chrA.windows.tsv");
  // A key of a history ends in ':h' and the history's hash (':hap' is a mode).
  auto historyKey = [](const std::string& text) {
    for (size_t at = text.find(":h"); at != std::string::npos; at = text.find(":h", at + 1))
      if (text.compare(at, 4, ":hap") != 0) return true;
    return false;
  };
  EXPECT_TRUE(historyKey(windowsA)) << windowsA;
  EXPECT_FALSE(historyKey(windowsB)) << windowsB;
}

// A size history per population, in two forms: each population's results
// are the one-process scan's with its history options, and name it.
TEST(Workflow, HistoriesPerPopulation) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  TwoChromosomes t = SimulateTwoChromosomes(dir);
  // N0 = 25000; 4 N0 mu = 0.002 per site, the table's theta.
  const std::string sizes = dir.File("sizes.txt", "generations size\n0 25000\n2500 5000\n");
  const std::string run = Deploy(dir, "run",
                                 SimConfig(t.vcf, false) + "chromosomes: [chrA]\nhistory:\n  A: {sizes: '0:1,0.1:0.5'}\n"
                                                           "  B: {sizes_file: " + Quoted(sizes) + ", mu: 2e-8}\n");
  RunResult r = Snakemake(run, {"--cores", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> a = kSimOptions, b = kSimOptions;
  a.insert(a.end(), {"--sizes", "0:1,0.1:0.5"});
  b.insert(b.end(), {"--sizes-file", sizes, "--mu", "2e-8"});
  OneProcessScan(t.vcf, kTable12, "chrA", "", a, dir.path + "/refA");
  OneProcessScan(t.vcf, kTable12, "chrA", kPopB, b, dir.path + "/refB");
  ExpectSameFiles(run, "A", "chrA", dir.path + "/refA");
  ExpectSameFiles(run, "B", "chrA", dir.path + "/refB");
  EXPECT_NE(ReadFile(run + "/results/A/chrA.hotspots.bed").find("\n# size history: 0:1,0.1:0.5 ("), std::string::npos);
  EXPECT_NE(ReadFile(run + "/results/B/chrA.hotspots.bed").find("\n# size history: 0:1,0.05:0.2 ("), std::string::npos);
}

// genetic_map: the merge step writes the map's forms asked for, the same
// files as a one-process scan with --genetic-map, and no other form.
TEST(Workflow, GeneticMapEqualsOneProcessScans) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  TwoChromosomes t = SimulateTwoChromosomes(dir);
  const std::string run = Deploy(dir, "run",
                                 SimConfig(t.vcf, false) +
                                     "chromosomes: [chrA, chrB]\ngenetic_map: true\nmap_ne: 20000\n"
                                     "map_format: shapeit,plink\n");
  RunResult r = Snakemake(run, {"--cores", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> options = kSimOptions;
  options.insert(options.end(), {"--genetic-map", "--map-ne", "20000", "--map-format", "shapeit,plink"});
  for (const std::string chrom : {"chrA", "chrB"}) {
    const std::string ref = dir.path + "/ref_B_" + chrom;
    OneProcessScan(t.vcf, kTable12, chrom, kPopB, options, ref);
    ExpectSameFiles(run, "B", chrom, ref);
    const std::string got = run + "/results/B/" + chrom;
    for (const char* suffix : {".map.tsv", ".shapeit.gmap", ".plink.map"}) {
      ASSERT_TRUE(FileExists(got + suffix)) << got << suffix;
      EXPECT_EQ(ReadFile(got + suffix), ReadFile(ref + suffix)) << got << suffix;
    }
    EXPECT_FALSE(FileExists(got + ".hapmap.txt")) << got;
    EXPECT_NE(ReadFile(got + ".map.tsv").find("[Ne=20000,--map-ne]"), std::string::npos);
  }
}

// Calibrated, with --keep-going: a chromosome whose plan fails (it is not in
// the VCF) holds back no other chromosome's null sets or results.
TEST(Workflow, CalibratedKeepGoingPastAFailedPlan) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  TwoChromosomes t = SimulateTwoChromosomes(dir);
  const std::string run =
      Deploy(dir, "run", SimConfig(t.vcf, false) + "calibrate: 19\nchromosomes: [chrNone, chrB]\n");
  RunResult r = Snakemake(run, {"--cores", "2", "--keep-going"});
  EXPECT_NE(r.status, 0) << r.err;
  EXPECT_FALSE(FileExists(run + "/results/A/chrNone.hotspots.bed"));
  std::vector<std::string> options = kSimOptions;
  options.insert(options.end(), {"--calibrate", "19"});
  for (const std::string pop : {"A", "B"}) {
    const std::string ref = dir.path + "/ref_" + pop;
    OneProcessScan(t.vcf, kTable12, "chrB", pop == "A" ? "" : kPopB, options, ref);
    ExpectSameFiles(run, pop, "chrB", ref);
  }
}

// One VCF per chromosome in a folder of its own (--directory, --configfile),
// the options as one scan_options string, the chromosomes chosen; a second
// run with other options follows them.
TEST(Workflow, PerChromosomeVcfsAndScanOptions) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  TwoChromosomes t = SimulateTwoChromosomes(dir);
  const std::string run = dir.path + "/elsewhere";
  ASSERT_EQ(std::system(("mkdir '" + run + "'").c_str()), 0);
  for (const std::string snps : {"250", "180"}) {
    const std::vector<std::string> options = {"-T", "15", "--window-snps", snps, "--overlap-snps", "30",
                                              "--max-gap", "20"};
    std::string line;
    for (const std::string& o : options) line += (line.empty() ? "" : " ") + o;
    dir.File("elsewhere/my.yaml", "vcf:\n  chrA: " + Quoted(t.a.vcf) + "\n  chrB: " + Quoted(t.b.vcf) +
                                      "\ntable: " + Quoted(kTable12) +
                                      "\npopulations:\n  B: [ind1, ind3, ind4, ind6]\nchromosomes: [chrB]\n"
                                      "scan_options: " +
                                      Quoted(line) + "\nbuild: " + Quoted(QZ_BUILD_DIR) + "\n");
    RunResult r = Snakemake(dir.path, {"--snakefile", kSource + "/workflow/Snakefile", "--directory", run,
                                       "--configfile", run + "/my.yaml", "--cores", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string ref = dir.path + "/ref" + snps;
    OneProcessScan(t.vcf, kTable12, "chrB", kPopB, options, ref);
    ExpectSameFiles(run, "B", "chrB", ref);
  }
  EXPECT_NE(ReadFile(dir.path + "/ref250.windows.tsv"), ReadFile(dir.path + "/ref180.windows.tsv"));
  EXPECT_FALSE(FileExists(run + "/results/B/chrA.hotspots.bed"));
  EXPECT_FALSE(FileExists(dir.path + "/results"));
}

// With the chromosomes listed from the VCF and with them configured (the
// target then meets no checkpoint before the plans).
TEST(Workflow, RerunRedoesOnlyADeletedWindow) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  TwoChromosomes t = SimulateTwoChromosomes(dir);
  for (const std::string extra : {"", "chromosomes: [chrA, chrB]\n"}) {
    SCOPED_TRACE(extra.empty() ? "chromosomes from the VCF" : "chromosomes configured");
    const std::string run = Deploy(dir, extra.empty() ? "run" : "run2", SimConfig(t.vcf, true) + extra);
    ASSERT_EQ(Snakemake(run, {"--cores", "2"}).status, 0);
    const std::string prefix = run + "/results/B/chrB";
    std::map<std::string, std::string> before;
    for (const std::string& o : kOutputs) before[o] = ReadFile(prefix + "." + o);
    const std::string part = prefix + "/windows/2.part";
    ASSERT_TRUE(FileExists(part));
    ASSERT_EQ(std::remove(part.c_str()), 0);

    RunResult dry = Snakemake(run, {"--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const std::vector<std::string> want = {
        "all",
        "merge results/B/chrB.hotspots.bed, results/B/chrB.background.bedGraph, results/B/chrB.windows.tsv",
        "plot results/B/chrB.svg", "window results/B/chrB/windows/2.part"};
    EXPECT_EQ(DryRunJobs(dry), want) << dry.err;

    RunResult again = Snakemake(run, {"--cores", "2"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(FileExists(part));
    EXPECT_EQ(ReadFile(prefix + ".hotspots.bed"), before["hotspots.bed"]);
    EXPECT_EQ(ReadFile(prefix + ".background.bedGraph"), before["background.bedGraph"]);
    EXPECT_EQ(WithoutSeconds(ReadFile(prefix + ".windows.tsv")), WithoutSeconds(before["windows.tsv"]));
    RunResult done = Snakemake(run, {"--dry-run"});
    EXPECT_EQ(DryRunJobs(done), std::vector<std::string>{}) << done.err;
    EXPECT_NE(done.err.find("Nothing to be done"), std::string::npos) << done.err;
  }
}

TEST(Workflow, SchemaAndChecksRefuseBadConfigs) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  const std::string head = "vcf: data.vcf.gz\ntable: " + Quoted(kTable12) + "\nbuild: " + Quoted(QZ_BUILD_DIR) + "\n";
  const std::string badSizes = dir.File("bad_sizes.txt", "0 10000\n100\n");
  const std::string sizes = dir.File("sizes.txt", "0 10000\n100 2000\n");
  struct Case {
    std::string config, message;
  };
  const std::vector<Case> cases = {
      {head + "populations: {B: [ind1, 'ind2;rm']}\n", "'ind2;rm' does not match"},
      {head + "populations: {B: ['-x']}\n", "'-x' does not match"},
      {head + "populations: {'a b': all}\n", "'a b' does not match"},
      {head + "populations: {B: everyone}\n", "'all' was expected"},
      {head + "populations: {A: all}\nchromosomes: ['chr$(id)']\n", "'chr$(id)' does not match"},
      {head + "populations: {A: all}\ntreshold: 3\n", "'treshold' was unexpected"},
      {head + "populations: {A: all}\nanalysis: {maf: 0.6}\n", "0.6 is greater than or equal to the maximum of 0.5"},
      {"vcf: {chrA: a.vcf.gz}\ntable: t.txt\npopulations: {A: all}\nchromosomes: [chrB]\nbuild: " +
           Quoted(QZ_BUILD_DIR) + "\n",
       "chromosomes: chrB has no VCF in the vcf map"},
      {head + "populations: {A: all}\nscan_options: '-T 20 --threads 4'\n", "scan_options: --threads is not for"},
      {head + "populations: {A: all}\nscan_options: \"-T '20\"\n", "scan_options: cannot be split"},
      {head + "populations: {A: all}\nfpr: 0.05\n", "fpr: needs calibrate: N"},
      {head + "populations: {A: all}\ncalibrate: 10\nfpr: 0.05\n", "fpr: 0.05 needs calibrate: 19 or more"},
      {head + "populations: {A: all}\ngenetic_map: true\nmap_format: vcf\n", "'vcf' does not match"},
      {head + "populations: {A: all}\ngenetic_map: true\nmap_ne: 0\n", "0 is less than the minimum of 1"},
      {head + "populations: {A: all}\nscan_options: '--genetic-map'\n", "scan_options: --genetic-map is not for"},
      {"vcf: a.vcf.gz\ntable: t.txt\npopulations: {A: all}\nbuild: " + Quoted(dir.path) + "\n",
       "holds no program quenzar-scan"},
      // Size histories: the schema's forms, then each read as the scan reads
      // it (the table's theta 0.002 against 4 N0 mu = 4 x 10000 x 1e-8).
      {head + "populations: {A: all}\nhistory: {A: {msmc: h.txt}}\n", "On instance['history']['A']"},
      {head + "populations: {A: all}\nhistory: {A: {sizes: '0:1', mu: 1e-8}}\n", "On instance['history']['A']"},
      {head + "populations: {A: all}\nhistory: {C: {sizes: '0:1'}}\n", "history: C: not one of the populations"},
      {head + "populations: {A: all}\nhistory: {A: {sizes_file: " + Quoted(badSizes) + "}}\n",
       "history: A: quenzar-scan: " + badSizes + ": line 2: 1 fields"},
      {head + "populations: {A: all}\nhistory: {A: {sizes_file: " + Quoted(sizes) + ", mu: 1e-8}}\n",
       "history: A: quenzar-scan: " + kTable12 + ": the table is made for theta 0.002 per site, but the size history gives 4 N0 mu = 0.0004"},
      {head + "populations: {A: all}\nhistory: {A: {sizes_file: " + Quoted(dir.path + "/none.txt") + "}}\n",
       "history: A: sizes_file: " + dir.path + "/none.txt is not a file"},
      {head + "populations: {A: all}\nscan_options: '--sizes 0:1'\n", "scan_options: --sizes is not for"},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string run = Deploy(dir, "c" + std::to_string(k++), c.config);
    RunResult r = Snakemake(run, {"--dry-run"});
    EXPECT_NE(r.status, 0) << c.config;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.config << "\n" << r.err;
    EXPECT_FALSE(FileExists(run + "/results")) << c.config;
  }
}

// A relative build folder is taken from the repository, not from the folder
// snakemake runs in: a config copied to a project folder elsewhere finds the
// programs; a relative build that holds none is named with where it was
// looked for.
TEST(Workflow, RelativeBuildIsTakenFromTheRepository) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  const std::string build =
      std::filesystem::relative(std::filesystem::canonical(QZ_BUILD_DIR), std::filesystem::canonical(kSource))
          .string();
  ASSERT_FALSE(build.empty());
  ASSERT_NE(build[0], '/');
  const std::string head = "vcf: data.vcf.gz\ntable: " + Quoted(kTable12) + "\npopulations: {A: all}\n";
  const std::string good = Deploy(dir, "good", head + "build: " + Quoted(build) + "\n");
  // Nothing under the project folder is called like the build.
  ASSERT_FALSE(FileExists(good + "/" + build + "/quenzar-scan"));
  RunResult r = Snakemake(good, {"--dry-run"});
  EXPECT_EQ(r.err.find("holds no program"), std::string::npos) << r.err;
  const std::string bad = Deploy(dir, "bad", head + "build: no-such-build\n");
  r = Snakemake(bad, {"--dry-run"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("build: no-such-build (a relative build is taken from the repository: "),
            std::string::npos)
      << r.err;
}

TEST(Workflow, LintHasOnlyTheSoftwareEnvironmentLint) {
  REQUIRE_SNAKEMAKE();
  TempDir dir;
  const std::string run = Deploy(dir, "run", SimConfig(dir.path + "/data.vcf.gz", true));
  const std::string all = Snakemake(run, {"--lint"}).err;
  int rules = 0, lints = 0;
  for (const std::string& line : Lines(all)) {
    if (line.compare(0, 15, "Lints for rule ") == 0) ++rules;
    EXPECT_EQ(line.find("Lints for snakefile"), std::string::npos) << all;
    if (line.compare(0, 6, "    * ") == 0) {
      ++lints;
      EXPECT_EQ(line, "    * Specify a conda environment or container for each rule.:") << all;
    }
  }
  EXPECT_EQ(lints, rules) << all;
  // Every rule that runs a program is linted for it; no other lint is found.
  EXPECT_EQ(rules, 7) << all;
}

// The shared chromosome 22 (5 samples, phased, with indels and other
// records the scan skips), in two populations.
TEST(Workflow, RealChromosome22EqualsOneProcessScans) {
  REQUIRE_SNAKEMAKE();
  const std::string data = SharedData();
  if (data.empty() || !FileExists(data + "/real/chr22.vcf.gz"))
    GTEST_SKIP() << "the shared data (../shared/data/real/chr22.vcf.gz) is absent";
  TempDir dir;
  const std::string vcf = data + "/real/chr22.vcf.gz";
  const std::string table = data + "/tables/lk_n20_t0.001.txt";
  const std::string run = Deploy(dir, "run",
                                 "vcf: " + Quoted(vcf) + "\ntable: " + Quoted(table) +
                                     "\npopulations:\n  all: all\n  trio: [HG00096, HG00097, HG00100]\n"
                                     "windows:\n  snps: 700\n  overlap: 100\nbuild: " +
                                     Quoted(QZ_BUILD_DIR) + "\n");
  RunResult r = Snakemake(run, {"--cores", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The file holds chromosome 22 alone, so its whole-file scan is the scan of
  // chromosome 22.
  for (const std::string pop : {"all", "trio"}) {
    const std::string ref = dir.path + "/ref_" + pop;
    OneProcessScan(vcf, table, "22", pop == "trio" ? "HG00096,HG00097,HG00100" : "",
                   {"--window-snps", "700", "--overlap-snps", "100"}, ref);
    ExpectSameFiles(run, pop, "22", ref);
    EXPECT_GE(Lines(ReadFile(ref + ".windows.tsv")).size(), 3u) << ref;
  }
}

}  // namespace
}  // namespace qz
