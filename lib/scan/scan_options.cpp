#include "scan_options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <ostream>

#include <sched.h>

#include "genetic_map.h"
#include "fail.h"
#include "parse_util.h"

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
    "                        repeated or comma-separated (a comma after a digit and\n"
    "                        before three digits and '-', ':', ',' or the end is a\n"
    "                        digit separator: 22:50,700,000-50,800,000 is one region,\n"
    "                        22,X two); needs an index (.tbi, .csi)\n"
    "  -R, --regions-file F  regions from a file, as bcftools -R: BED (named .bed or\n"
    "                        .bed.gz, 0-based) or tab-separated CHR POS or CHR FROM TO\n"
    "                        lines (1-based, inclusive; one form a file); with\n"
    "                        --region, both are read; needs an index\n"
    "  -s, --samples LIST    comma-separated sample names (^LIST: all but these)\n"
    "  -S, --samples-file F  sample names, one a line (^F: all but these)\n"
    "  --genotypes           analyse unphased genotypes even where calls are phased\n"
    "  --exclude FILE.bed    leave out the SNPs in these regions (a mask); the stretch\n"
    "                        without SNPs left ends a window when longer than --max-gap\n"
    "  --sites F --locs F    a sequence file and a locs file (LDhat layouts) in place\n"
    "                        of --vcf, as one chromosome (--chrom NAME, default region)\n"
    "analysis (Quenzar's options; --settings gives their defaults):\n"
    "  --settings SET        scan (default): the scan's, chosen by measured power\n"
    "                        (-W 20 -T 35 -P 30000); quenzar: Quenzar's own (-W 7\n"
    "                        -T 26 -P 10000); -F, -W, -T and -P given win\n"
    "  -F MAF                minor-allele-frequency threshold (default 0.05)\n"
    "  -W LEN                window of the composite likelihood, in SNPs (default 20)\n"
    "  -T THRESHOLD          likelihood-gain threshold of a hotspot (default 35)\n"
    "  -P NE                 Quenzar's effective population size: it only sets the\n"
    "                        rate above which a stretch is first held out of the\n"
    "                        background as potentially hot, 4 per kb x NE / 10000\n"
    "                        (default 30000: 12 per kb); the map's Ne is --map-ne\n"
    "  --background MODE     refit (default): each window's background is fitted again\n"
    "                        over every stretch outside its accepted hotspots once the\n"
    "                        search ends; search: the search's own background, as\n"
    "                        Quenzar reports it (lower: it leaves out the stretches\n"
    "                        first held out as potentially hot). The hotspots are the\n"
    "                        same either way\n"
    "calibration:\n"
    "  --calibrate N         N null data sets a window (coalescent simulations of a\n"
    "                        flat map whose one-rate fits match the window's, with\n"
    "                        its SNPs, length and missing fraction, under --sizes):\n"
    "                        p-values of the hotspots and q-values, and the model\n"
    "                        check of windows.tsv\n"
    "  --fpr ALPHA           report each window's gain threshold for a family-wise\n"
    "                        false-positive rate ALPHA; it changes no call unless\n"
    "                        --threshold calibrated is given too\n"
    "  --threshold calibrated\n"
    "                        use that threshold in place of -T in every window\n"
    "  --seed S              seed of the null data sets (default 1)\n"
    "size history of the population (one of the forms; see the README):\n"
    QZ_HISTORY_USAGE
    "windows:\n"
    "  --window-snps N       SNPs a window analyses, about (default 3000)\n"
    "  --overlap-snps N      SNPs shared by neighbouring windows (default 300)\n"
    "  --max-gap KB          a stretch without SNPs longer than this ends a window\n"
    "                        (default 200)\n"
    "run and output:\n"
    "  -o, --out PREFIX      output prefix\n"
    "  --threads N           threads shared by the windows and the work inside them\n"
    "                        (default: the cores available)\n"
    "  --export DIR          each window's table, locs and sequence files, for Quenzar\n"
    "  --plot                also draw PREFIX.svg\n"
    "  --genetic-map         also write the analysis as a genetic map at every analysed\n"
    "                        SNP: PREFIX.hapmap.txt, PREFIX.shapeit.gmap,\n"
    "                        PREFIX.plink.map and the companion PREFIX.map.tsv\n"
    "  --map-ne NE           Ne that turns rates (4 Ne r per kb) into cM: cM/Mb =\n"
    "                        rate / (4 NE) x 10^5 (default 10000; -P does not change it)\n"
    "  --map-format FORMS    all (default), or a comma-separated list of hapmap,\n"
    "                        shapeit and plink (the companion is always written)\n"
    "a scan in steps (one window a job, as the workflow runs it):\n"
    "  --make-plan FILE      write the windows (with each one's SNPs and memory\n"
    "                        estimate) to FILE, and analyse nothing\n"
    "  --plan FILE --window ID --out PART\n"
    "                        analyse window ID of the plan into the file PART\n"
    "  --plan FILE --merge --out PREFIX PART...\n"
    "                        write the outputs from every window's PART, the same\n"
    "                        files as a scan in one process\n"
    "  --plan FILE --make-facts FACTS\n"
    "                        calibrated: write each window's one-rate fit and the\n"
    "                        key of its null set to FACTS\n"
    "  --null-set KEY --out NULLS\n"
    "                        simulate and analyse the null set KEY (a facts file's\n"
    "                        null_set) into NULLS, on --threads threads\n"
    "  --plan FILE --window ID --facts FACTS [--nulls NULLS] --out PART\n"
    "                        analyse window ID against the null set NULLS\n"
    "  --list-chromosomes    print the chromosomes with records (from the index, or\n"
    "                        by reading the file), one a line, and stop\n"
    "  --print-history       print the size history the options give (and, with\n"
    "                        --table, the table's, checking its theta), and stop\n"
    "  --list-options        print every option, one a line: its name, 'value' or\n"
    "                        'flag', and its kind (input, sample, analysis, windows,\n"
    "                        calibration, history, output, console, step), and stop\n"
    "  -q, --quiet           no summary and no progress line\n"
    "  -h, --help            this text\n";

namespace {

bool Fail(const std::string& text, int& status) {
  std::cerr << "quenzar-scan: " << text << std::endl;
  status = 1;
  return false;
}

// A whole number in [lo, hi] (read_whole).
bool ParseLong(const std::string& text, long long lo, long long hi, long long& v) {
  long long x = 0;
  if (!read_whole(text, x) || x < lo || x > hi) return false;
  v = x;
  return true;
}

// A finite number (read_real).
bool ParseReal(const std::string& text, double& v) {
  double x = 0;
  if (!read_real(text, x) || !std::isfinite(x)) return false;
  v = x;
  return true;
}

// One option of the scan (ParseScanOptions' table).
struct ScanOption {
  std::vector<std::string> names;
  bool takesValue;
  const char* kind;
  std::function<bool(const std::string&)> set;
};

const ScanOption* FindScanOption(const std::vector<ScanOption>& options, const std::string& word) {
  for (const ScanOption& o : options)
    for (const std::string& name : o.names)
      if (name == word) return &o;
  return nullptr;
}

// --list-options: one spelling a line, "NAME<TAB>value|flag<TAB>KIND".
void PrintScanOptions(const std::vector<ScanOption>& options, std::ostream& out) {
  for (const ScanOption& o : options)
    for (const std::string& name : o.names)
      out << name << '\t' << (o.takesValue ? "value" : "flag") << '\t' << o.kind << '\n';
}

}  // namespace

RunOptions ScanDefaultRun() {
  RunOptions run;
  run.winLen = 20;
  run.llrThrd = 35.0;
  run.popuSize = 30000;
  return run;
}

double MapNeOf(const ScanOptions& opt, std::string* from) {
  if (opt.mapNe > 0) {
    if (from) *from = "--map-ne";
    return opt.mapNe;
  }
  // A size history read from a file knows its present size in individuals.
  if (opt.historyScale.n0 > 0) {
    if (from) *from = opt.historyScale.form;
    return opt.historyScale.n0;
  }
  if (from) *from = "default";
  return 10000.0;
}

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
  HistoryArgs historyArgs;
  // Which of -F -W -T -P the command line gives: the others take the
  // defaults of --settings once every option is read.
  bool givenF = false, givenW = false, givenT = false, givenP = false;
  long long n = 0;
  double x = 0;
  auto set = [](bool& f) {
    f = true;
    return true;
  };
  // Every option of the scan, once: its spellings, whether a value follows
  // it, its kind (for --list-options: input, sample, analysis, windows,
  // calibration, history, output, console, step) and what it does; false
  // (after a message, or with status 0 after --help) ends the parse.
  std::vector<ScanOption> options = {
      {{"-h", "--help"}, false, "step", [&](const std::string&) {
         std::cout << kScanUsage;
         status = 0;
         return false;
       }},
      {{"--list-options"}, false, "step", [&](const std::string&) {
         status = 0;
         return false;
       }},
      {{"--genotypes"}, false, "sample", [&](const std::string&) { return set(opt.genotypes); }},
      {{"-q", "--quiet"}, false, "console", [&](const std::string&) { return set(opt.quiet); }},
      {{"--plot"}, false, "output", [&](const std::string&) { return set(opt.plot); }},
      {{"--genetic-map"}, false, "output", [&](const std::string&) { return set(opt.geneticMap); }},
      {{"--merge"}, false, "step", [&](const std::string&) { return set(opt.merge); }},
      {{"--list-chromosomes"}, false, "step", [&](const std::string&) { return set(opt.listChromosomes); }},
      {{"--print-history"}, false, "step", [&](const std::string&) { return set(opt.printHistory); }},
      {{"--vcf"}, true, "input", [&](const std::string& value) {
         opt.vcf = value;
         return true;
       }},
      {{"--table"}, true, "input", [&](const std::string& value) {
         opt.table = value;
         return true;
       }},
      {{"-o", "--out"}, true, "output", [&](const std::string& value) {
         opt.out = value;
         return true;
       }},
      {{"-r", "--region", "--regions"}, true, "input", [&](const std::string& value) {
         opt.regions.push_back(value);
         return true;
       }},
      {{"-R", "--regions-file"}, true, "input", [&](const std::string& value) {
         if (value.empty()) return Fail("--regions-file needs a file name", status);
         opt.regionsFile = value;
         return true;
       }},
      {{"-s", "--samples"}, true, "input", [&](const std::string& value) {
         opt.samples = value;
         return true;
       }},
      {{"-S", "--samples-file"}, true, "input", [&](const std::string& value) {
         opt.samplesFile = value;
         return true;
       }},
      {{"--exclude"}, true, "sample", [&](const std::string& value) {
         opt.exclude = value;
         return true;
       }},
      {{"--sites"}, true, "input", [&](const std::string& value) {
         opt.sites = value;
         return true;
       }},
      {{"--locs"}, true, "input", [&](const std::string& value) {
         opt.locs = value;
         return true;
       }},
      {{"--chrom"}, true, "input", [&](const std::string& value) {
         if (value.empty() || value.find_first_of(" \t\n:,") != std::string::npos)
           return Fail("--chrom must be a name without blanks, ':' or ',', not '" + value + "'", status);
         opt.chrom = value;
         return true;
       }},
      {{"--calibrate"}, true, "calibration", [&](const std::string& value) {
         if (!ParseLong(value, 0, 100000, n))
           return Fail("--calibrate must be a number of null data sets from 0 to 100000, not '" + value + "'",
                       status);
         opt.calibrate = static_cast<int>(n);
         return true;
       }},
      {{"--fpr"}, true, "calibration", [&](const std::string& value) {
         if (!ParseReal(value, x) || !(x > 0 && x < 1))
           return Fail("--fpr must be a false-positive rate between 0 and 1, not '" + value + "'", status);
         opt.fpr = x;
         return true;
       }},
      {{"--threshold"}, true, "analysis", [&](const std::string& value) {
         if (value == "calibrated") {
           opt.calibratedThreshold = true;
         } else if (value == "fixed") {
           opt.calibratedThreshold = false;
         } else {
           return Fail("--threshold must be 'calibrated' or 'fixed', not '" + value + "'", status);
         }
         return true;
       }},
      {{"--seed"}, true, "analysis", [&](const std::string& value) {
         if (!ParseLong(value, 0, LLONG_MAX, n))
           return Fail("--seed must be a whole number >= 0, not '" + value + "'", status);
         opt.seed = static_cast<unsigned long long>(n);
         return true;
       }},
      {{"--background"}, true, "analysis", [&](const std::string& value) {
         if (value == "refit") {
           opt.searchBackground = false;
         } else if (value == "search") {
           opt.searchBackground = true;
         } else {
           return Fail("--background must be 'refit' or 'search', not '" + value + "'", status);
         }
         return true;
       }},
      {{"--map-ne"}, true, "output", [&](const std::string& value) {
         if (!ParseReal(value, x) || !(x >= 1 && x <= 1e9))
           return Fail("--map-ne must be an effective population size from 1 to 1e9, not '" + value + "'",
                       status);
         opt.mapNe = x;
         return true;
       }},
      {{"--map-format"}, true, "output", [&](const std::string& value) {
         MapFormats f;
         if (!ParseMapFormats(value, f))
           return Fail("--map-format must be all or a comma-separated list of hapmap, shapeit and plink, "
                       "not '" + value + "'",
                       status);
         opt.mapFormat = value;
         return true;
       }},
      {{"--make-plan"}, true, "step", [&](const std::string& value) {
         opt.makePlan = value;
         return true;
       }},
      {{"--plan"}, true, "step", [&](const std::string& value) {
         opt.plan = value;
         return true;
       }},
      {{"--make-facts"}, true, "step", [&](const std::string& value) {
         opt.makeFacts = value;
         return true;
       }},
      {{"--facts"}, true, "step", [&](const std::string& value) {
         opt.facts = value;
         return true;
       }},
      {{"--null-set"}, true, "step", [&](const std::string& value) {
         opt.nullSet = value;
         return true;
       }},
      {{"--nulls"}, true, "step", [&](const std::string& value) {
         opt.nulls = value;
         return true;
       }},
      {{"--window"}, true, "step", [&](const std::string& value) {
         if (!ParseLong(value, 1, 1000000000, n))
           return Fail("--window must be a window id (a whole number from 1), not '" + value + "'", status);
         opt.window = static_cast<int>(n);
         return true;
       }},
      {{"--export"}, true, "output", [&](const std::string& value) {
         opt.exportDir = value;
         return true;
       }},
      {{"--threads"}, true, "output", [&](const std::string& value) {
         if (!ParseLong(value, 1, 4096, n))
           return Fail("--threads must be a whole number from 1 to 4096, not '" + value + "'", status);
         opt.threads = static_cast<int>(n);
         return true;
       }},
      {{"-F"}, true, "analysis", [&](const std::string& value) {
         if (!ParseReal(value, x) || !(x < 0.5))
           return Fail("-F must be a number below 0.5, not '" + value + "'", status);
         opt.run.maf = x;
         givenF = true;
         return true;
       }},
      {{"-W"}, true, "analysis", [&](const std::string& value) {
         if (!ParseLong(value, 1, kMaxWinLen, n))
           return Fail("-W must be a whole number from 1 to " + std::to_string(kMaxWinLen) +
                           ", not '" + value + "'",
                       status);
         opt.run.winLen = static_cast<int>(n);
         givenW = true;
         return true;
       }},
      {{"-T"}, true, "analysis", [&](const std::string& value) {
         if (!ParseReal(value, x) || !(x > 0))
           return Fail("-T must be a positive number, not '" + value + "'", status);
         opt.run.llrThrd = x;
         givenT = true;
         return true;
       }},
      {{"-P"}, true, "analysis", [&](const std::string& value) {
         if (!ParseLong(value, 1, INT_MAX, n))
           return Fail("-P must be a positive whole number, not '" + value + "'", status);
         opt.run.popuSize = static_cast<int>(n);
         givenP = true;
         return true;
       }},
      {{"--settings"}, true, "analysis", [&](const std::string& value) {
         if (value != "scan" && value != "quenzar")
           return Fail("--settings must be 'scan' or 'quenzar', not '" + value + "'", status);
         opt.settings = value;
         return true;
       }},
      {{"--window-snps"}, true, "windows", [&](const std::string& value) {
         if (!ParseLong(value, 50, 1000000, n))
           return Fail("--window-snps must be a whole number from 50 to 1000000, not '" + value + "'",
                       status);
         opt.windowSnps = static_cast<int>(n);
         return true;
       }},
      {{"--overlap-snps"}, true, "windows", [&](const std::string& value) {
         if (!ParseLong(value, 0, 1000000, n))
           return Fail("--overlap-snps must be a whole number >= 0, not '" + value + "'", status);
         opt.overlapSnps = static_cast<int>(n);
         return true;
       }},
      {{"--max-gap"}, true, "windows", [&](const std::string& value) {
         if (!ParseReal(value, x) || !(x > 0))
           return Fail("--max-gap must be a positive number of kb, not '" + value + "'", status);
         opt.maxGapKb = x;
         return true;
       }},
  };
  for (const ToolOption& h : history_tool_options(historyArgs))
    options.push_back({h.names, true, "history", [&status, h](const std::string& value) {
                         try {
                           h.set(value);
                         } catch (const std::exception& e) {
                           return Fail(e.what(), status);
                         }
                         return true;
                       }});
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
    const ScanOption* o = FindScanOption(options, word);
    if (!o && !word.empty() && word[0] != '-') {
      opt.parts.push_back(word);
      continue;
    }
    if (!o) return Fail("unknown option '" + word + "' (see --help)", status);
    if (word == "--list-options") {
      PrintScanOptions(options, std::cout);
      status = 0;
      return false;
    }
    // --help takes whatever follows it.
    if (!o->takesValue && inlineValue && o->names[0] != "-h")
      return Fail("option " + word + " takes no value", status);
    if (o->takesValue && !inlineValue) {
      if (i + 1 >= argc) return Fail("option " + word + " needs a value", status);
      value = argv[++i];
    }
    if (!o->set(value)) return false;
  }
  {
    const RunOptions preset = opt.settings == "quenzar" ? RunOptions() : ScanDefaultRun();
    if (!givenF) opt.run.maf = preset.maf;
    if (!givenW) opt.run.winLen = preset.winLen;
    if (!givenT) opt.run.llrThrd = preset.llrThrd;
    if (!givenP) opt.run.popuSize = preset.popuSize;
  }
  try {
    const GivenHistory given = resolve_history(historyArgs);
    opt.history = given.history;
    opt.historyScale = given.scale;
  } catch (const std::exception& e) {
    return Fail(e.what(), status);
  }
  if (opt.printHistory) return true;
  if ((opt.mapNe > 0 || opt.mapFormat != "all") && !opt.geneticMap)
    return Fail(std::string(opt.mapNe > 0 ? "--map-ne" : "--map-format") + " needs --genetic-map", status);
  if (opt.geneticMap && (!opt.makePlan.empty() || opt.window > 0))
    return Fail("--genetic-map goes with a whole scan or --merge (the map is written with the outputs)",
                status);
  if (opt.listChromosomes) {
    if (opt.vcf.empty()) return Fail("--list-chromosomes needs --vcf FILE", status);
    return true;
  }
  if (!opt.merge && !opt.parts.empty())
    return Fail("unexpected argument '" + opt.parts[0] + "' (see --help)", status);
  const int steps = !opt.makePlan.empty() + (opt.window > 0) + opt.merge + !opt.makeFacts.empty() +
                    !opt.nullSet.empty();
  if (steps > 1) return Fail("give one of --make-plan, --window, --merge, --make-facts and --null-set", status);
  if ((opt.window > 0 || opt.merge || !opt.makeFacts.empty()) && opt.plan.empty())
    return Fail(std::string(opt.merge ? "--merge" : opt.window > 0 ? "--window" : "--make-facts") +
                    " needs --plan FILE",
                status);
  if (!opt.plan.empty() && opt.window == 0 && !opt.merge && opt.makeFacts.empty())
    return Fail("--plan goes with --window, --merge or --make-facts", status);
  if (!opt.facts.empty() && opt.window == 0) return Fail("--facts goes with --window", status);
  if (!opt.nulls.empty() && opt.facts.empty()) return Fail("--nulls goes with --window and --facts", status);
  if ((!opt.makeFacts.empty() || !opt.facts.empty() || !opt.nullSet.empty()) && opt.calibrate == 0)
    return Fail(std::string(!opt.makeFacts.empty() ? "--make-facts" : !opt.facts.empty() ? "--facts" : "--null-set") +
                    " is for calibrated scans: it needs --calibrate N",
                status);
  if (opt.merge && opt.parts.empty())
    return Fail("--merge needs the window results (PART files) after the options", status);
  if (opt.sites.empty() != opt.locs.empty())
    return Fail("--sites and --locs go together", status);
  if (!opt.sites.empty()) {
    if (!opt.vcf.empty()) return Fail("give --vcf or --sites and --locs, not both", status);
    if (!opt.regions.empty() || !opt.regionsFile.empty() || !opt.samples.empty() || !opt.samplesFile.empty() ||
        !opt.exclude.empty() || opt.genotypes)
      return Fail("--region, --regions-file, --samples, --samples-file, --exclude and --genotypes go with --vcf",
                  status);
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
  if (!opt.merge && opt.nullSet.empty() && opt.vcf.empty() && opt.sites.empty())
    return Fail("--vcf FILE (or --sites FILE --locs FILE) is required", status);
  if (!opt.merge && opt.table.empty()) return Fail("--table FILE is required", status);
  if (opt.makePlan.empty() && opt.makeFacts.empty() && opt.out.empty())
    return Fail(std::string("--out ") +
                    (opt.window > 0 ? "PART" : !opt.nullSet.empty() ? "NULLS" : "PREFIX") + " is required",
                status);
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
