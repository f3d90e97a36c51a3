// quenzar-scan's command line and bad input: each ends with exit status 1,
// one line on standard error naming the file and the record or sample, and
// no output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <dirent.h>

#include "../../lib/cli/tests/usage_names.h"
#include "scan_fixture.h"

namespace qz {
namespace {

const std::string kTable12 = std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt";

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || std::string(e->d_name).find("quenzar") != std::string::npos)
        names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(ScanCli, BadOptionsAndInputsFailWithOneLineAndNoOutput) {
  TempDir dir;
  SimSet s = Simulate(dir, "ok", {"-n", "12", "--length", "30", "--theta", "2", "--seed", "3"});
  const std::string good = s.vcf;
  const std::string vcfText = ReadFile(good);
  // A bgzip file cut in the middle, and an uncompressed copy (no index).
  const std::string cut = dir.File("cut.vcf.gz", vcfText.substr(0, vcfText.size() / 2));
  const std::string plain = dir.path + "/plain.vcf";
  ASSERT_EQ(std::system(("zcat " + good + " > " + plain).c_str()), 0);
  const std::string unsorted = dir.path + "/unsorted.vcf";
  ASSERT_EQ(std::system(("(zcat " + good + " | grep '^#'; zcat " + good +
                         " | grep -v '^#' | sort -k2,2nr) > " + unsorted)
                            .c_str()),
            0);
  const std::string text = dir.File("text.vcf", "this is not a VCF\n");
  const std::string nogt = dir.File(
      "nogt.vcf",
      "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\n"
      "c\t5\t.\tA\tG\t.\t.\t.\tDP\t3\n");
  const std::string monoText = VcfText({"a", "b"}, "sim\t100\t.\tA\tG\t.\t.\t.\tGT\t0|0\t0|0\n", "sim", 1000);
  const std::string mono = WriteVcf(dir, "mono.vcf.gz", monoText);
  const std::string smallTable = dir.path + "/lk6.txt";
  ASSERT_EQ(RunProgram({QZ_TABLE_BIN, "--from", kTable12, "-n", "6", "-o", smallTable}).status, 0);
  const std::string geno = dir.File(
      "haploid.vcf",
      VcfText({"a", "b", "c"}, "sim\t10\t.\tA\tG\t.\t.\t.\tGT\t0/1\t0\t1/1\n"
                               "sim\t20\t.\tA\tG\t.\t.\t.\tGT\t0/1\t1\t0/0\n"));
  // Size histories: an MSMC file, a table with a bad line, one whose 4 N0
  // mu (N0 = 10000, mu 1e-8: 0.0004) is not the table's theta, a table
  // whose history record is no history.
  const std::string msmc = dir.File(
      "h.final.txt", "time_index\tleft_time_boundary\tright_time_boundary\tlambda\n0\t0\tinf\t5000\n");
  const std::string badSizes = dir.File("bad_sizes.txt", "0 10000\n100\n");
  const std::string sizes = dir.File("sizes.txt", "0 10000\n100 2000\n");
  std::string tableText = ReadFile(kTable12);
  tableText.insert(tableText.find('\n', tableText.find('\n', tableText.find('\n') + 1) + 1) + 1, "sizes 0:1,x\n");
  const std::string badRecord = dir.File("bad_record.txt", tableText);
  const std::string regionsY = dir.File("y.regions.txt", "Y\t5\t10\n");
  struct Case {
    std::vector<std::string> args;
    std::string needle;
  } cases[] = {
      {{"--vcf", good, "--table", kTable12, "--msmc", msmc}, "--msmc needs --mu MU"},
      {{"--vcf", good, "--table", kTable12, "--settings", "fast"}, "--settings must be 'scan' or 'quenzar', not 'fast'"},
      {{"--vcf", good, "--table", kTable12, "--sizes-file", badSizes}, "bad_sizes.txt: line 2: 1 fields"},
      {{"--vcf", good, "--table", kTable12, "--sizes-file", sizes, "--mu", "1e-8"},
       "lk_n12_t0.002.txt: the table is made for theta 0.002 per site, but the size history gives 4 N0 mu = 0.0004"},
      {{"--vcf", good, "--table", kTable12, "--sizes", "0:1", "--msmc", msmc}, "give one size history"},
      {{"--vcf", good, "--table", kTable12, "--sizes", "1:1"}, "--sizes: epoch 1 '1:1': the first epoch must start at 0"},
      {{"--vcf", good, "--table", kTable12, "--mu=fast"}, "--mu: 'fast' is not a number"},
      {{"--vcf", good, "--table", kTable12, "--smcpp-csv", dir.path + "/none.csv"}, "none.csv: cannot open the size history"},
      {{"--vcf", good, "--table", kTable12, "--out", dir.path + "/out", "--sizes"}, "option --sizes needs a value"},
      {{"--vcf", good, "--table", badRecord}, "bad_record.txt: the size history record: epoch 2 'x'"},
      {{"--table", kTable12}, "--vcf FILE (or --sites FILE --locs FILE) is required"},
      {{"--vcf", good, "--table", kTable12, "--fpr", "0.05"}, "--fpr needs --calibrate N"},
      {{"--vcf", good, "--table", kTable12, "--calibrate", "18", "--fpr", "0.05"},
       "--fpr 0.05 needs --calibrate 19 or more"},
      {{"--vcf", good, "--table", kTable12, "--calibrate", "9", "--sizes", "0:1,0.1:0"},
       "--sizes: epoch 2 '0.1:0': the relative size must be positive"},
      {{"--vcf", good, "--table", kTable12, "--calibrate", "9", "--sizes", "0:1,0.2:2,0.1:1"},
       "--sizes: epoch 3 '0.1:1': epoch starts must increase"},
      {{"--vcf", good, "--table", kTable12, "--calibrate", "9", "--sizes", "1:1"},
       "the first epoch must start at 0"},
      {{"--vcf", good, "--table", kTable12, "--calibrate", "9", "--threshold", "calibrated"},
       "--threshold calibrated needs --calibrate N and --fpr ALPHA"},
      {{"--vcf", good, "--table", kTable12, "--sites", good, "--locs", good}, "give --vcf or --sites"},
      {{"--sites", dir.path + "/none.txt", "--locs", dir.path + "/none.txt", "--table", kTable12},
       "none.txt: cannot open the sequence file"},
      {{"--vcf", good, "--table", kTable12, "-F", "0.5"}, "-F must be a number below 0.5"},
      {{"--vcf", good, "--table", kTable12, "-W", "0"}, "-W must be a whole number"},
      {{"--vcf", good, "--table", kTable12, "-T", "-3"}, "-T must be a positive number"},
      {{"--vcf", good, "--table", kTable12, "--threads", "many"}, "--threads must be"},
      {{"--vcf", good, "--table", kTable12, "--window-snps", "100", "--overlap-snps", "50"},
       "--overlap-snps must be below half"},
      {{"--vcf", good, "--table", kTable12, "--bogus"}, "unknown option '--bogus'"},
      {{"--vcf", good, "--table", kTable12, "--out", dir.path + "/out", "--region"},
       "option --region needs a value"},
      {{"--vcf", dir.path + "/none.vcf", "--table", kTable12}, "none.vcf: cannot open it"},
      {{"--vcf", text, "--table", kTable12}, "text.vcf: not a VCF or BCF file"},
      {{"--vcf", cut, "--table", kTable12}, "cut.vcf.gz: the file is truncated"},
      {{"--vcf", nogt, "--table", kTable12}, "nogt.vcf: no GT field"},
      {{"--vcf", unsorted, "--table", kTable12}, "unsorted.vcf: sim:"},
      {{"--vcf", good, "--table", kTable12, "--region", "sim:x-y"}, "region 'sim:x-y' cannot be read"},
      {{"--vcf", good, "--table", kTable12, "--region", "chr9"}, "region 'chr9' cannot be read or names no chromosome"},
      {{"--vcf", plain, "--table", kTable12, "--region", "sim"}, "plain.vcf: --region needs an index"},
      {{"--vcf", good, "--table", kTable12, "--samples", "ind1,ghost"}, "no sample 'ghost'"},
      {{"--vcf", good, "--table", kTable12, "--region", "sim:1-5"}, "sim:1-5: no usable SNP"},
      {{"--vcf", mono, "--table", kTable12}, "mono.vcf.gz: no usable SNP"},
      {{"--vcf", good, "--table", smallTable}, "made for 6 haplotypes, fewer than the 12"},
      {{"--vcf", good, "--table", dir.path + "/none.txt"}, "none.txt: cannot open the lookup table"},
      {{"--vcf", good, "--table", good}, "ok.vcf.gz: not a lookup table"},
      {{"--vcf", good, "--table", kTable12, "--exclude", dir.path + "/none.bed"}, "none.bed"},
      {{"--vcf", geno, "--table", kTable12, "--genotypes"}, "sample b has haploid calls"},
      // A table for too few haplotypes names the remedy.
      {{"--vcf", good, "--table", smallTable},
       "make one with 'quenzar-table --compute -n 12 --theta 0.002'"},
      // An unknown chromosome: the file's chromosomes are listed.
      {{"--vcf", good, "--table", kTable12, "-r", "chr9"}, "(it has one chromosome: sim)"},
      // Commas: 1,000,000-2,000,000 is one region (without SNPs); "sim:1,0" two.
      {{"--vcf", good, "--table", kTable12, "-r", "sim:1,000,000-2,000,000"}, "sim:1000000-2000000: no usable SNP"},
      {{"--vcf", good, "--table", kTable12, "-r", "sim:1,0"}, "region '0' cannot be read or names no chromosome"},
      // An output prefix that is a folder would give hidden files.
      {{"--vcf", good, "--table", kTable12, "--out", dir.path + "/"},
       "/: a folder, not a prefix of file names: give one such as " + dir.path + "/pop1"},
      {{"--vcf", good, "--table", kTable12, "--out", dir.path + "/."}, "a folder, not a prefix of file names"},
      // Regions files.
      {{"--vcf", good, "--table", kTable12, "-R", dir.path + "/none.txt"},
       "none.txt: cannot read the regions file"},
      {{"--vcf", good, "--table", kTable12, "--regions-file", regionsY}, "chromosome 'Y' is not in"},
      {{"--vcf", plain, "--table", kTable12, "-R", regionsY}, "plain.vcf: --regions-file needs an index"},
      {{"--vcf", good, "--table", kTable12, "-R", ""}, "--regions-file needs a file name"},
      {{"--sites", good, "--locs", good, "--table", kTable12, "-R", regionsY}, "--regions-file"},
  };
  const std::vector<std::string> before = FilesIn(dir.path);
  for (const Case& c : cases) {
    std::vector<std::string> argv = {QZ_SCAN_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (std::find(argv.begin(), argv.end(), "--out") == argv.end())
      argv.insert(argv.end(), {"--out", dir.path + "/out"});
    RunResult r = RunProgram(argv);
    const std::string label = c.needle;
    EXPECT_EQ(r.status, 1) << label << "\n" << r.err;
    EXPECT_NE(r.err.find(c.needle), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.compare(0, 14, "quenzar-scan: "), 0) << r.err;
    EXPECT_EQ(FilesIn(dir.path), before) << label;
  }
  // Regions files htslib cannot parse: empty, comments only, the two forms
  // mixed, a position that is no number. htslib 1.16 does not free what it
  // read when it gives up on such a file (the scan then ends), so these runs
  // do not look for leaks under the sanitizers.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string noLeaks = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
  for (const auto& bad : std::vector<std::pair<std::string, std::string>>{
           {"empty.txt", ""}, {"comment.txt", "# nothing\n"}, {"mixed.txt", "sim\t5\t10\nsim\t7\n"},
           {"word.txt", "sim\tfive\t10\n"}}) {
    const std::string file = dir.File(bad.first, bad.second);
    RunResult r = RunProgram({"/usr/bin/env", noLeaks, QZ_SCAN_BIN, "--vcf", good, "--table", kTable12, "-R",
                              file, "--out", dir.path + "/out"});
    EXPECT_EQ(r.status, 1) << bad.first << "\n" << r.err;
    EXPECT_EQ(r.err, "quenzar-scan: " + file +
                         ": cannot read the regions file (BED, or tab-separated CHR POS or CHR FROM TO lines, "
                         "one form in the whole file)\n")
        << bad.first;
    EXPECT_FALSE(FileExists(dir.path + "/out.hotspots.bed")) << bad.first;
  }
  // An output prefix in a folder that does not exist, or where a folder
  // stands in the way.
  RunResult r = RunProgram({QZ_SCAN_BIN, "--vcf", good, "--table", kTable12, "--out",
                            dir.path + "/missing/out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the output folder"), std::string::npos) << r.err;
  ASSERT_EQ(std::system(("mkdir " + dir.path + "/x.hotspots.bed").c_str()), 0);
  r = RunProgram({QZ_SCAN_BIN, "--vcf", good, "--table", kTable12, "--out", dir.path + "/x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("x.hotspots.bed: cannot write the output: it is a folder"), std::string::npos)
      << r.err;
  EXPECT_FALSE(FileExists(dir.path + "/x.windows.tsv"));
  // --help goes to standard output with status 0.
  r = RunProgram({QZ_SCAN_BIN, "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: quenzar-scan"), std::string::npos);
}

}  // namespace qz

namespace qz {

// --list-options is what the workflow reads to tell the options it passes
// on from the ones it sets: every option the usage text names is listed,
// each spelling once, with whether a value follows it; and the listing
// agrees with the parser (a listed value option without its value is
// refused as needing one, a flag given a value as taking none).
TEST(ScanCli, OptionListingCoversTheUsageAndAgreesWithTheParser) {
  const RunResult list = RunProgram({QZ_SCAN_BIN, "--list-options"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::map<std::string, std::pair<std::string, std::string>> listed;  // name: value|flag, kind
  std::istringstream in(list.out);
  std::string line;
  const std::set<std::string> kinds = {"input",   "sample", "analysis", "windows", "calibration",
                                       "history", "output", "console",  "step"};
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string name, value, kind, extra;
    ASSERT_TRUE(std::getline(f, name, '\t') && std::getline(f, value, '\t') && std::getline(f, kind, '\t'))
        << line;
    EXPECT_FALSE(std::getline(f, extra, '\t')) << line;
    EXPECT_TRUE(value == "value" || value == "flag") << line;
    EXPECT_TRUE(kinds.count(kind)) << line;
    EXPECT_TRUE(listed.insert({name, {value, kind}}).second) << "listed twice: " << name;
  }
  // Every option the usage's left column names ("-x" or "--name"; the left
  // column ends at the first two blanks after the indent).
  const RunResult help = RunProgram({QZ_SCAN_BIN, "--help"});
  ASSERT_EQ(help.status, 0);
  int named = 0;
  for (const std::string& word : UsageNames(help.out)) {
    ++named;
    EXPECT_TRUE(listed.count(word)) << "the usage names " << word << ", the listing does not";
  }
  EXPECT_GT(named, 40);
  for (const auto& [name, what] : listed) {
    if (name == "-h" || name == "--help" || name == "--list-options") continue;
    const RunResult r = RunProgram({QZ_SCAN_BIN, what.first == "value" ? name : name + "=x"});
    if (what.first == "value") {
      EXPECT_EQ(r.err, "quenzar-scan: option " + name + " needs a value\n") << name;
    } else if (name.compare(0, 2, "--") == 0) {
      EXPECT_EQ(r.err, "quenzar-scan: option " + name + " takes no value\n") << name;
    }
    EXPECT_EQ(r.status, 1) << name;
  }
  EXPECT_EQ(listed["-F"], std::make_pair(std::string("value"), std::string("analysis")));
  EXPECT_EQ(listed["--sizes"], std::make_pair(std::string("value"), std::string("history")));
  EXPECT_EQ(listed["--threads"], std::make_pair(std::string("value"), std::string("output")));
}

}  // namespace qz
