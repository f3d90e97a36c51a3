#include "scan_options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <sched.h>

#include "fail.h"

namespace qz {

const char* const kScanUsage =
    "usage: quenzar-scan --vcf FILE --table FILE --out PREFIX [options]\n"
    "\n"
    "Detects recombination hotspots along whole chromosomes of a VCF or BCF file,\n"
    "in overlapping windows analysed in parallel, and writes PREFIX.hotspots.bed,\n"
    "PREFIX.background.bedGraph and PREFIX.windows.tsv.\n"
    "\n"
    "input:\n"
    "  --vcf FILE            VCF, bgzipped VCF or BCF; biallelic SNPs with FILTER\n"
    "                        PASS or '.' that are polymorphic in the samples are kept\n"
    "  --table FILE          two-locus lookup table for the sample's haplotypes, or for\n"
    "                        more (the table needed is derived from it)\n"
    "  -r, --region REGION   CHR, CHR:FROM or CHR:FROM-TO (1-based, inclusive); may be\n"
    "                        repeated or comma-separated; needs an index (.tbi, .csi)\n"
    "  -s, --samples LIST    comma-separated sample names (^LIST: all but these)\n"
    "  -S, --samples-file F  sample names, one a line (^F: all but these)\n"
    "  --genotypes           analyse unphased genotypes even where calls are phased\n"
    "  --exclude FILE.bed    leave out the SNPs in these regions (a mask); they count\n"
    "                        as gaps\n"
    "  --sites F --locs F    a sequence file and a locs file (LDhat layouts) in place\n"
    "                        of --vcf, as one chromosome (--chrom NAME, default region)\n"
    "analysis (as Quenzar's options):\n"
    "  -F MAF                minor-allele-frequency threshold (default 0.05)\n"
    "  -W LEN                window of the composite likelihood, in SNPs (default 7)\n"
    "  -T THRESHOLD          likelihood-gain threshold of a hotspot (default 26)\n"
    "  -P NE                 effective population size (default 10000)\n"
    "calibration:\n"
    "  --calibrate N         N null data sets a window (coalescent simulations of a\n"
    "                        flat map whose one-rate fits match the window's, with\n"
    "                        its SNPs, length and missing fraction, under --sizes):\n"
    "                        p-values of the hotspots and q-values, and the model\n"
    "                        check of windows.tsv\n"
    "  --fpr ALPHA           report each window's gain threshold for a family-wise\n"
    "                        false-positive rate ALPHA\n"
    "  --threshold calibrated\n"
    "                        use that threshold in place of -T in every window\n"
    "  --seed S              seed of the null data sets (default 1)\n"
    "  --sizes START:SIZE,...\n"
    "                        the population's size history, for the null data sets:\n"
    "                        relative sizes from each start (times in 2N0\n"
    "                        generations, back from the present; default 0:1)\n"
    "windows:\n"
    "  --window-snps N       SNPs a window analyses, about (default 3000)\n"
    "  --overlap-snps N      SNPs shared by neighbouring windows (default 300)\n"
    "  --max-gap KB          a stretch without SNPs longer than this ends a window\n"
    "                        (default 200)\n"
    "run and output:\n"
    "  -o, --out PREFIX      output prefix\n"
    "  --threads N           windows analysed at once (default: the cores available)\n"
    "  --export DIR          each window's table, locs and sequence files, for Quenzar\n"
    "  --plot                also draw PREFIX.svg\n"
    "a scan in steps (one window a job, as the workflow runs it):\n"
    "  --make-plan FILE      write the windows (with each one's SNPs and memory\n"
    "                        estimate) to FILE, and analyse nothing\n"
    "  --plan FILE --window ID --out PART\n"
    "                        analyse window ID of the plan into the file PART\n"
    "  --plan FILE --merge --out PREFIX PART...\n"
    "                        write the outputs from every window's PART, the same\n"
    "                        files as a scan in one process\n"
    "  --list-chromosomes    print the chromosomes with records (from the index, or\n"
    "                        by reading the file), one a line, and stop\n"
    "  -q, --quiet           no summary and no progress line\n"
    "  -h, --help            this text\n";

namespace {

bool Fail(const std::string& text, int& status) {
  std::cerr << "quenzar-scan: " << text << std::endl;
  status = 1;
  return false;
}

bool ParseLong(const std::string& text, long long lo, long long hi, long long& v) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long x = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || x < lo || x > hi) return false;
  v = x;
  return true;
}

bool ParseReal(const std::string& text, double& v) {
  if (text.empty()) return false;
  char* end = nullptr;
  double x = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(x)) return false;
  v = x;
  return true;
}

bool TakesValue(const std::string& word) {
  static const char* const kNames[] = {
      "--vcf", "--table", "-o", "--out", "-r", "--region", "--regions", "-s", "--samples", "-S",
      "--samples-file", "--exclude", "--export", "--threads", "-F", "-W", "-T", "-P",
      "--window-snps", "--overlap-snps", "--max-gap", "--make-plan", "--plan", "--window",
      "--sites", "--locs", "--chrom", "--calibrate", "--fpr", "--threshold", "--seed", "--sizes"};
  for (const char* n : kNames)
    if (word == n) return true;
  return false;
}

}  // namespace

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return 1;
}

bool ParseScanOptions(int argc, char** argv, ScanOptions& opt, int& status) {
  if (argc <= 1) {
    std::cerr << kScanUsage;
    status = 1;
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    std::string value;
    bool inlineValue = false;
    // --name=value as well as --name value.
    const size_t eq = word.find('=');
    if (word.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = word.substr(eq + 1);
      word = word.substr(0, eq);
      inlineValue = true;
    }
    auto flag = [&](bool& f) {
      if (inlineValue) return Fail("option " + word + " takes no value", status);
      f = true;
      return true;
    };
    auto next = [&]() {
      if (inlineValue) return true;
      if (i + 1 >= argc) return Fail("option " + word + " needs a value", status);
      value = argv[++i];
      return true;
    };
    long long n = 0;
    double x = 0;
    if (word == "-h" || word == "--help") {
      std::cout << kScanUsage;
      status = 0;
      return false;
    } else if (word == "--genotypes") {
      if (!flag(opt.genotypes)) return false;
    } else if (word == "-q" || word == "--quiet") {
      if (!flag(opt.quiet)) return false;
    } else if (word == "--plot") {
      if (!flag(opt.plot)) return false;
    } else if (word == "--merge") {
      if (!flag(opt.merge)) return false;
    } else if (word == "--list-chromosomes") {
      if (!flag(opt.listChromosomes)) return false;
    } else if (!word.empty() && word[0] != '-') {
      opt.parts.push_back(word);
    } else if (!TakesValue(word)) {
      return Fail("unknown option '" + word + "' (see --help)", status);
    } else if (!next()) {
      return false;
    } else if (word == "--vcf") {
      opt.vcf = value;
    } else if (word == "--table") {
      opt.table = value;
    } else if (word == "-o" || word == "--out") {
      opt.out = value;
    } else if (word == "-r" || word == "--region" || word == "--regions") {
      opt.regions.push_back(value);
    } else if (word == "-s" || word == "--samples") {
      opt.samples = value;
    } else if (word == "-S" || word == "--samples-file") {
      opt.samplesFile = value;
    } else if (word == "--exclude") {
      opt.exclude = value;
    } else if (word == "--sites") {
      opt.sites = value;
    } else if (word == "--locs") {
      opt.locs = value;
    } else if (word == "--chrom") {
      if (value.empty() || value.find_first_of(" \t\n:,") != std::string::npos)
        return Fail("--chrom must be a name without blanks, ':' or ',', not '" + value + "'", status);
      opt.chrom = value;
    } else if (word == "--calibrate") {
      if (!ParseLong(value, 0, 100000, n))
        return Fail("--calibrate must be a number of null data sets from 0 to 100000, not '" + value + "'",
                    status);
      opt.calibrate = static_cast<int>(n);
    } else if (word == "--fpr") {
      if (!ParseReal(value, x) || !(x > 0 && x < 1))
        return Fail("--fpr must be a false-positive rate between 0 and 1, not '" + value + "'", status);
      opt.fpr = x;
    } else if (word == "--threshold") {
      if (value == "calibrated") {
        opt.calibratedThreshold = true;
      } else if (value == "fixed") {
        opt.calibratedThreshold = false;
      } else {
        return Fail("--threshold must be 'calibrated' or 'fixed', not '" + value + "'", status);
      }
    } else if (word == "--seed") {
      if (!ParseLong(value, 0, LLONG_MAX, n))
        return Fail("--seed must be a whole number >= 0, not '" + value + "'", status);
      opt.seed = static_cast<unsigned long long>(n);
    } else if (word == "--sizes") {
      try {
        opt.history = parse_size_history(value, "--sizes");
      } catch (const ToolError& e) {
        return Fail(e.what(), status);
      }
    } else if (word == "--make-plan") {
      opt.makePlan = value;
    } else if (word == "--plan") {
      opt.plan = value;
    } else if (word == "--window") {
      if (!ParseLong(value, 1, 1000000000, n))
        return Fail("--window must be a window id (a whole number from 1), not '" + value + "'", status);
      opt.window = static_cast<int>(n);
    } else if (word == "--export") {
      opt.exportDir = value;
    } else if (word == "--threads") {
      if (!ParseLong(value, 1, 4096, n))
        return Fail("--threads must be a whole number from 1 to 4096, not '" + value + "'", status);
      opt.threads = static_cast<int>(n);
    } else if (word == "-F") {
      if (!ParseReal(value, x) || !(x < 0.5))
        return Fail("-F must be a number below 0.5, not '" + value + "'", status);
      opt.run.maf = x;
    } else if (word == "-W") {
      if (!ParseLong(value, 1, kMaxWinLen, n))
        return Fail("-W must be a whole number from 1 to " + std::to_string(kMaxWinLen) +
                        ", not '" + value + "'",
                    status);
      opt.run.winLen = static_cast<int>(n);
    } else if (word == "-T") {
      if (!ParseReal(value, x) || !(x > 0))
        return Fail("-T must be a positive number, not '" + value + "'", status);
      opt.run.llrThrd = x;
    } else if (word == "-P") {
      if (!ParseLong(value, 1, INT_MAX, n))
        return Fail("-P must be a positive whole number, not '" + value + "'", status);
      opt.run.popuSize = static_cast<int>(n);
    } else if (word == "--window-snps") {
      if (!ParseLong(value, 50, 1000000, n))
        return Fail("--window-snps must be a whole number from 50 to 1000000, not '" + value + "'",
                    status);
      opt.windowSnps = static_cast<int>(n);
    } else if (word == "--overlap-snps") {
      if (!ParseLong(value, 0, 1000000, n))
        return Fail("--overlap-snps must be a whole number >= 0, not '" + value + "'", status);
      opt.overlapSnps = static_cast<int>(n);
    } else if (word == "--max-gap") {
      if (!ParseReal(value, x) || !(x > 0))
        return Fail("--max-gap must be a positive number of kb, not '" + value + "'", status);
      opt.maxGapKb = x;
    }
  }
  if (opt.listChromosomes) {
    if (opt.vcf.empty()) return Fail("--list-chromosomes needs --vcf FILE", status);
    return true;
  }
  if (!opt.merge && !opt.parts.empty())
    return Fail("unexpected argument '" + opt.parts[0] + "' (see --help)", status);
  const int steps = !opt.makePlan.empty() + (opt.window > 0) + opt.merge;
  if (steps > 1) return Fail("give one of --make-plan, --window and --merge", status);
  if ((opt.window > 0 || opt.merge) && opt.plan.empty())
    return Fail(std::string(opt.merge ? "--merge" : "--window") + " needs --plan FILE", status);
  if (!opt.plan.empty() && opt.window == 0 && !opt.merge)
    return Fail("--plan goes with --window or --merge", status);
  if (opt.merge && opt.parts.empty())
    return Fail("--merge needs the window results (PART files) after the options", status);
  if (opt.sites.empty() != opt.locs.empty())
    return Fail("--sites and --locs go together", status);
  if (!opt.sites.empty()) {
    if (!opt.vcf.empty()) return Fail("give --vcf or --sites and --locs, not both", status);
    if (!opt.regions.empty() || !opt.samples.empty() || !opt.samplesFile.empty() ||
        !opt.exclude.empty() || opt.genotypes)
      return Fail("--region, --samples, --samples-file, --exclude and --genotypes go with --vcf", status);
  }
  if (opt.fpr > 0 && opt.calibrate == 0) return Fail("--fpr needs --calibrate N", status);
  // N null data sets give no p-value below 1 / (N + 1): a smaller ALPHA
  // would leave every window without a threshold.
  if (opt.fpr > 0 && std::floor(opt.fpr * (opt.calibrate + 1.0) + 1e-9) < 1) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "--fpr %g needs --calibrate %d or more: the smallest p-value of N null data sets is 1/(N+1)",
                  opt.fpr, static_cast<int>(std::ceil(1.0 / opt.fpr - 1.0 - 1e-9)));
    return Fail(text, status);
  }
  if (opt.calibratedThreshold && (opt.calibrate == 0 || opt.fpr == 0))
    return Fail("--threshold calibrated needs --calibrate N and --fpr ALPHA", status);
  if (!opt.merge && opt.vcf.empty() && opt.sites.empty())
    return Fail("--vcf FILE (or --sites FILE --locs FILE) is required", status);
  if (!opt.merge && opt.table.empty()) return Fail("--table FILE is required", status);
  if (opt.makePlan.empty() && opt.out.empty())
    return Fail(std::string("--out ") + (opt.window > 0 ? "PART" : "PREFIX") + " is required", status);
  if (!opt.samples.empty() && !opt.samplesFile.empty())
    return Fail("give one of --samples and --samples-file", status);
  if (2 * opt.overlapSnps >= opt.windowSnps)
    return Fail("--overlap-snps must be below half of --window-snps (" +
                    std::to_string(opt.windowSnps) + ")",
                status);
  if (opt.threads == 0) opt.threads = AvailableCores();
  return true;
}

}  // namespace qz
