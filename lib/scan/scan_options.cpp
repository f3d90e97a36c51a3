/*
 * Turns the argument vector of the scan into a filled and cross-checked ScanOptions, or into an
 * error and an exit status. A table of options is built first, its setters bound by reference to
 * the fields of the caller's ScanOptions and to a few local flags, so reading the command line
 * writes straight into them. Once the whole line is read, the analysis presets fill what was not
 * given, the size history is resolved, and the checks between options run in an order where later
 * ones lean on earlier ones. The Ne of the genetic map is chosen from the same struct, so it has
 * to be asked for after parsing has stored the history scale.
 */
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
#include "cli_util.h"
#include "fail.h"
#include "parse_util.h"

namespace qz {

namespace {

// A command line refused: the message names the option it begins with,
// which the record keeps as its place.
bool Fail(const std::string& text, int& status, Error& error) {
  // The plain text error stands for messages that begin with a word, such as "give one of
  // --samples and --samples-file".
  error = TextError(text);
  // The option name is the text up to the first blank: "--fpr needs --calibrate N" is recorded
  // under "--fpr". A message about one option should therefore start with that option followed by
  // a blank. An empty text is allowed here, since comparing from position 0 is valid on an empty
  // string.
  if (text.compare(0, 1, "-") == 0) error = OptionError(text.substr(0, text.find(' ')), "", text);
  status = 1;
  // The constant false lets callers write "return Fail(...)" and leave parsing in one statement.
  return false;
}

// Every option of the scan, once: its spellings, kind, range or choices,
// default and help, the kind a listing gives it (input, sample, analysis,
// windows, calibration, history, output, console, step: the workflow passes
// on the ones of sample, analysis, windows and console), and what its value
// sets. The usage text is made from it.
OptionTable ScanTable(ScanOptions& opt, HistoryArgs& historyArgs, bool& givenF, bool& givenW, bool& givenT,
                      bool& givenP) {
  // The setters made below hold references to opt, historyArgs and the four flags, so the table
  // must not be used after any of these has gone. ParseScanOptions keeps to this by passing the
  // table as a temporary within the call that reads it.
  OptionTable t;
  t.head =
      "usage: quenzar-scan --vcf FILE --table FILE --out PREFIX [options]\n"
      "\n"
      "Detects recombination hotspots along whole chromosomes of a VCF or BCF file,\n"
      "in overlapping windows analysed in parallel, and writes PREFIX.hotspots.bed,\n"
      "PREFIX.background.bedGraph and PREFIX.windows.tsv.\n"
      "\n";
  t.column = 24;
  // Words that are no option are the window results of --merge.
  t.positional = [&opt](const std::string& word) {
    // A word with a leading '-' is turned down here, so a mistyped option is not collected as a
    // window result.
    if (word.empty() || word[0] == '-') return false;
    // Collected whether or not --merge has been seen, because --merge may still follow on the
    // line; ParseScanOptions judges the words after reading. They keep their order on the command
    // line.
    opt.parts.push_back(word);
    return true;
  };
  // Makes a setter that stores a number and also notes that it was given. The flag is needed
  // because the value alone cannot tell: "-T 35 --settings quenzar" must keep 35 although that
  // equals the scan's default.
  auto given = [](double& target, bool& flag) {
    // The captures refer to the caller's variables that target and flag are bound to, not to
    // anything local to this lambda, so the setter stays usable after it is returned.
    return [&target, &flag](double v) {
      target = v;
      flag = true;
    };
  };
  // The Default texts are wording for the help, as "the cores available" shows; the values come
  // from the initialisers in ScanOptions and from ScanDefaultRun, so a changed default has to be
  // changed in both places. Where several options work together, as --sites with --locs, a Row
  // carries the help and the options' own entries have none.
  t.options = {
      Section("input:"),
      TextOption({"--vcf"}, "FILE", opt.vcf)
          .Group("input")
          .Help("VCF, bgzipped VCF or BCF; biallelic SNPs with FILTER PASS or '.' that are polymorphic in the "
                "samples are kept"),
      TextOption({"--table"}, "FILE", opt.table)
          .Group("input")
          .Help("two-locus lookup table for the sample's haplotypes, or for more (the table needed is derived "
                "from it)"),
      TextOption({"-r", "--region", "--regions"}, "REGION", [&opt](const std::string& v) { opt.regions.push_back(v); })
          .Group("input")
          .Left("-r, --region REGION")
          .Help("CHR, CHR:FROM or CHR:FROM-TO (1-based, inclusive); may be repeated or comma-separated (a comma "
                "after a digit and before three digits and '-', ':', ',' or the end is a digit separator: "
                "22:50,700,000-50,800,000 is one region, 22,X two); needs an index (.tbi, .csi)"),
      TextOption({"-R", "--regions-file"}, "F", opt.regionsFile)
          .Group("input")
          .Accept([](const std::string& v) { return !v.empty(); })
          .Refuse("--regions-file needs a file name")
          .Help("regions from a file, as bcftools -R: BED (named .bed or .bed.gz, 0-based) or tab-separated "
                "CHR POS or CHR FROM TO lines (1-based, inclusive; one form a file); with --region, both are "
                "read; needs an index"),
      TextOption({"-s", "--samples"}, "LIST", opt.samples)
          .Group("input")
          .Help("comma-separated sample names (^LIST: all but these)"),
      TextOption({"-S", "--samples-file"}, "F", opt.samplesFile)
          .Group("input")
          .Help("sample names, one a line (^F: all but these)"),
      FlagOption({"--genotypes"}, opt.genotypes)
          .Group("sample")
          .Help("analyse unphased genotypes even where calls are phased"),
      TextOption({"--exclude"}, "FILE.bed", opt.exclude)
          .Group("sample")
          .Help("leave out the SNPs in these regions (a mask); the stretch without SNPs left ends a window when "
                "longer than --max-gap"),
      Row("--sites F --locs F",
          "a sequence file and a locs file (LDhat layouts) in place of --vcf, as one chromosome (--chrom NAME, "
          "default region)"),
      TextOption({"--sites"}, "F", opt.sites).Group("input"),
      TextOption({"--locs"}, "F", opt.locs).Group("input"),
      TextOption({"--chrom"}, "NAME", opt.chrom)
          .Group("input")
          .Accept([](const std::string& v) { return !v.empty() && v.find_first_of(" \t\n:,") == std::string::npos; })
          .Refuse("--chrom must be a name without blanks, ':' or ',', not '{}'"),
      Section("analysis (Quenzar's options; --settings gives their defaults):"),
      ChoiceOption({"--settings"}, "SET", {"scan", "quenzar"}, [&opt](const std::string& v) { opt.settings = v; })
          .Group("analysis")
          .Help("scan: the scan's, chosen by measured power (-W 20 -T 35 -P 30000); quenzar: Quenzar's own (-W "
                "7 -T 26 -P 10000); -F, -W, -T and -P given win")
          .Default("scan"),
      RealOption({"-F"}, "MAF", given(opt.run.maf, givenF))
          .Group("analysis")
          .Below(0.5)
          .Refuse("-F must be a number below 0.5, not '{}'")
          .Help("minor-allele-frequency threshold")
          .Default("0.05"),
      IntOption({"-W"}, "LEN",
                [&opt, &givenW](long long v) {
                  // The narrowing to int relies on the Min and Max declared below being applied
                  // before this setter runs.
                  opt.run.winLen = static_cast<int>(v);
                  givenW = true;
                })
          .Group("analysis")
          .Min(1)
          .Max(kMaxWinLen)
          .Refuse("-W must be a whole number from 1 to " + std::to_string(kMaxWinLen) + ", not '{}'")
          .Help("window of the composite likelihood, in SNPs")
          .Default("20"),
      RealOption({"-T"}, "THRESHOLD", given(opt.run.llrThrd, givenT))
          .Group("analysis")
          .Above(0)
          .Refuse("-T must be a positive number, not '{}'")
          .Help("likelihood-gain threshold of a hotspot")
          .Default("35"),
      IntOption({"-P"}, "NE",
                [&opt, &givenP](long long v) {
                  // The upper limit of INT_MAX below is what makes this cast lossless.
                  opt.run.popuSize = static_cast<int>(v);
                  givenP = true;
                })
          .Group("analysis")
          .Min(1)
          .Max(INT_MAX)
          .Refuse("-P must be a positive whole number, not '{}'")
          .Help("Quenzar's effective population size: it only sets the rate above which a stretch is first held "
                "out of the background as potentially hot, 4 per kb x NE / 10000; the map's Ne is --map-ne")
          .Default("30000: 12 per kb"),
      ChoiceOption({"--background"}, "MODE", {"refit", "search"},
                   [&opt](const std::string& v) { opt.searchBackground = v == "search"; })
          .Group("analysis")
          .Help("refit: each window's background is fitted again over every stretch outside its accepted "
                "hotspots once the search ends; search: the search's own background, as Quenzar reports it "
                "(lower: it leaves out the stretches first held out as potentially hot). The hotspots are the "
                "same either way")
          .Default("refit"),
      Section("calibration:"),
      IntOption({"--calibrate"}, "N", opt.calibrate)
          .Group("calibration")
          .Min(0)
          .Max(100000)
          .Refuse("--calibrate must be a number of null data sets from 0 to 100000, not '{}'")
          .Help("N null data sets a window (coalescent simulations of a flat map whose one-rate fits match the "
                "window's, with its SNPs, length and missing fraction, under --sizes): p-values of the hotspots "
                "and q-values, and the model check of windows.tsv"),
      RealOption({"--fpr"}, "ALPHA", opt.fpr)
          .Group("calibration")
          .Above(0)
          .Below(1)
          .Refuse("--fpr must be a false-positive rate between 0 and 1, not '{}'")
          .Help("report each window's gain threshold for a family-wise false-positive rate ALPHA; it changes no "
                "call unless --threshold calibrated is given too"),
      ChoiceOption({"--threshold"}, "MODE", {"calibrated", "fixed"},
                   [&opt](const std::string& v) { opt.calibratedThreshold = v == "calibrated"; })
          .Group("analysis")
          .Help("calibrated: use that threshold in place of -T in every window; fixed: -T")
          .Default("fixed"),
      IntOption({"--seed"}, "S", opt.seed)
          .Group("analysis")
          .Min(0)
          .Max(static_cast<double>(LLONG_MAX))
          .Refuse("--seed must be a whole number >= 0, not '{}'")
          .Help("seed of the null data sets")
          .Default("1"),
      Section("size history of the population (one of the forms; see the README):"),
  };
  // The list above ends with the heading of the size history section, so these entries have to be
  // appended now, before the next group, to stand under their heading.
  for (const ToolOption& h : history_tool_options(historyArgs)) t.options.push_back(h);
  const std::vector<ToolOption> more = {
      Section("windows:"),
      IntOption({"--window-snps"}, "N", opt.windowSnps)
          .Group("windows")
          .Min(50)
          .Max(1000000)
          .Refuse("--window-snps must be a whole number from 50 to 1000000, not '{}'")
          .Help("SNPs a window analyses, about")
          .Default("3000"),
      IntOption({"--overlap-snps"}, "N", opt.overlapSnps)
          .Group("windows")
          .Min(0)
          .Max(1000000)
          .Refuse("--overlap-snps must be a whole number >= 0, not '{}'")
          .Help("SNPs shared by neighbouring windows")
          .Default("300"),
      RealOption({"--max-gap"}, "KB", opt.maxGapKb)
          .Group("windows")
          .Above(0)
          .Refuse("--max-gap must be a positive number of kb, not '{}'")
          .Help("a stretch without SNPs longer than this ends a window")
          .Default("200"),
      Section("run and output:"),
      TextOption({"-o", "--out"}, "PREFIX", opt.out).Group("output").Help("output prefix"),
      IntOption({"--threads"}, "N", opt.threads)
          .Group("output")
          .Min(1)
          .Max(4096)
          .Refuse("--threads must be a whole number from 1 to 4096, not '{}'")
          .Help("threads shared by the windows and the work inside them")
          .Default("the cores available"),
      TextOption({"--export"}, "DIR", opt.exportDir)
          .Group("output")
          .Help("each window's table, locs and sequence files, for Quenzar"),
      FlagOption({"--plot"}, opt.plot).Group("output").Help("also draw PREFIX.svg"),
      FlagOption({"--genetic-map"}, opt.geneticMap)
          .Group("output")
          .Help("also write the analysis as a genetic map at every analysed SNP: PREFIX.hapmap.txt, "
                "PREFIX.shapeit.gmap, PREFIX.plink.map and the companion PREFIX.map.tsv"),
      RealOption({"--map-ne"}, "NE", opt.mapNe)
          .Group("output")
          .Min(1)
          .Max(1e9)
          .Refuse("--map-ne must be an effective population size from 1 to 1e9, not '{}'")
          .Help("Ne that turns rates (4 Ne r per kb) into cM: cM/Mb = rate / (4 NE) x 10^5")
          .Default("10000; -P does not change it"),
      TextOption({"--map-format"}, "FORMS", opt.mapFormat)
          .Group("output")
          .Accept([](const std::string& v) {
            // The parsed formats are thrown away: the call serves as a yes-or-no test of the text,
            // and opt.mapFormat keeps the string itself.
            MapFormats f;
            return ParseMapFormats(v, f);
          })
          .Refuse("--map-format must be all or a comma-separated list of hapmap, shapeit and plink, not '{}'")
          .Help("all, or a comma-separated list of hapmap, shapeit and plink (the companion is always written)")
          .Default("all"),
      Section("a scan in steps (one window a job, as the workflow runs it):"),
      TextOption({"--make-plan"}, "FILE", opt.makePlan)
          .Group("step")
          .Help("write the windows (with each one's SNPs and memory estimate) to FILE, and analyse nothing"),
      Row("--plan FILE --window ID --out PART", "analyse window ID of the plan into the file PART"),
      Row("--plan FILE --merge --out PREFIX PART...",
          "write the outputs from every window's PART, the same files as a scan in one process"),
      Row("--plan FILE --make-facts FACTS",
          "calibrated: write each window's one-rate fit and the key of its null set to FACTS"),
      Row("--null-set KEY --out NULLS",
          "simulate and analyse the null set KEY (a facts file's null_set) into NULLS, on --threads threads"),
      Row("--plan FILE --window ID --facts FACTS [--nulls NULLS] --out PART",
          "analyse window ID against the null set NULLS"),
      TextOption({"--plan"}, "FILE", opt.plan).Group("step"),
      IntOption({"--window"}, "ID", opt.window)
          .Group("step")
          .Min(1)
          .Max(1000000000)
          .Refuse("--window must be a window id (a whole number from 1), not '{}'"),
      FlagOption({"--merge"}, opt.merge).Group("step"),
      TextOption({"--make-facts"}, "FACTS", opt.makeFacts).Group("step"),
      TextOption({"--facts"}, "FACTS", opt.facts).Group("step"),
      TextOption({"--null-set"}, "KEY", opt.nullSet).Group("step"),
      TextOption({"--nulls"}, "NULLS", opt.nulls).Group("step"),
      FlagOption({"--list-chromosomes"}, opt.listChromosomes)
          .Group("step")
          .Help("print the chromosomes with records (from the index, or by reading the file), one a line, and "
                "stop"),
      FlagOption({"--print-history"}, opt.printHistory)
          .Group("step")
          .Help("print the size history the options give (and, with --table, the table's, checking its theta), "
                "and stop"),
      ListOption().Group("step").Help(
          "print every option, one a line: its name, 'value' or 'flag', and its kind (input, sample, analysis, "
          "windows, calibration, history, output, console, step), and stop"),
      FlagOption({"-q", "--quiet"}, opt.quiet).Group("console").Help("no summary and no progress line"),
      HelpOption().Group("step"),
  };
  t.options.insert(t.options.end(), more.begin(), more.end());
  return t;
}

}  // namespace

RunOptions ScanDefaultRun() {
  // Starts from the defaults of RunOptions and changes three fields, so maf is the same under both
  // choices of --settings.
  RunOptions run;
  run.winLen = 20;
  run.llrThrd = 35.0;
  // By the formula in the help of -P, 4 per kb x 30000 / 10000 gives the 12 per kb quoted there.
  run.popuSize = 30000;
  return run;
}

double MapNeOf(const ScanOptions& opt, std::string* from) {
  // Zero means not given. It cannot be confused with a value from the command line, since --map-ne
  // has a minimum of 1.
  if (opt.mapNe > 0) {
    if (from) *from = "--map-ne";
    return opt.mapNe;
  }
  // A size history read from a file knows its present size in individuals.
  if (opt.historyScale.n0 > 0) {
    // The source is reported as the form of the history, and from may be null when the caller
    // wants just the number.
    if (from) *from = opt.historyScale.form;
    return opt.historyScale.n0;
  }
  if (from) *from = "default";
  // Reached when neither the option nor the history gives a size. The help text of --map-ne quotes
  // the same number.
  return 10000.0;
}

int AvailableCores() {
  cpu_set_t set;
  // Asks for the affinity mask of the calling thread rather than the number of processors in the
  // machine: a process pinned to 4 cores of 64 gets 4.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  // A failed call or an empty mask counts as one core, so the result is at least 1 and can be used
  // as a thread count.
  return 1;
}

bool ParseScanOptions(int argc, char** argv, ScanOptions& opt, int& status, Error& error) {
  // Reading merely collects the history arguments; they are resolved together afterwards, when the
  // whole command line is known.
  HistoryArgs historyArgs;
  // Which of -F -W -T -P the command line gives: the others take the
  // defaults of --settings once every option is read.
  bool givenF = false, givenW = false, givenT = false, givenP = false;
  try {
    // Reading starts at index 1, past the program name. A false result ends parsing with the
    // status that ReadOptions has set, which covers the help and listing cases as well as the
    // empty command line.
    if (!ReadOptions(ScanTable(opt, historyArgs, givenF, givenW, givenT, givenP), argc, argv, 1, status))
      return false;
  } catch (const ToolError& e) {
    // Takes over the ready-made error record as it is, where the general handler below has just a
    // message to build one from.
    error = e.error();
    status = 1;
    return false;
  } catch (const std::exception& e) {
    return Fail(e.what(), status, error);
  }
  {
    // Applied after reading, so the place of --settings on the line does not matter. With "-T 50"
    // alone, llrThrd stays 50 while winLen becomes 20 and popuSize 30000; with "-W 12 --settings
    // quenzar", winLen stays 12 and the other three come from RunOptions().
    const RunOptions preset = opt.settings == "quenzar" ? RunOptions() : ScanDefaultRun();
    if (!givenF) opt.run.maf = preset.maf;
    if (!givenW) opt.run.winLen = preset.winLen;
    if (!givenT) opt.run.llrThrd = preset.llrThrd;
    if (!givenP) opt.run.popuSize = preset.popuSize;
  }
  try {
    // Has to come before the --print-history exit below, which needs the resolved history, and
    // before any call of MapNeOf, which reads the scale stored here.
    const GivenHistory given = resolve_history(historyArgs);
    opt.history = given.history;
    opt.historyScale = given.scale;
  } catch (const std::exception& e) {
    return Fail(e.what(), status, error);
  }
  // Leaves ahead of the checks for input, table and output, so the history can be printed without
  // them. On this exit and the one for --list-chromosomes, threads is still 0 unless --threads was
  // given.
  if (opt.printHistory) return true;
  // An explicit "--map-format all" passes without --genetic-map, as it cannot be told from the
  // default. When both options are given, the message names --map-ne.
  if ((opt.mapNe > 0 || opt.mapFormat != "all") && !opt.geneticMap)
    return Fail(std::string(opt.mapNe > 0 ? "--map-ne" : "--map-format") + " needs --genetic-map", status, error);
  // Planning analyses nothing and a window job writes a single part, so neither has the whole set
  // of outputs that the map belongs to.
  if (opt.geneticMap && (!opt.makePlan.empty() || opt.window > 0))
    return Fail("--genetic-map goes with a whole scan or --merge (the map is written with the outputs)",
                status, error);
  // Listing needs the VCF alone, hence the return before --table and --out are asked for.
  if (opt.listChromosomes) {
    if (opt.vcf.empty()) return Fail("--list-chromosomes needs --vcf FILE", status, error);
    return true;
  }
  // Now that all options are read, stray words can be told from window results. The message names
  // the first one.
  if (!opt.merge && !opt.parts.empty())
    return Fail("unexpected argument '" + opt.parts[0] + "' (see --help)", status, error);
  // Each term counts as 0 or 1, so "--window 3 --merge" gives 2 and is refused, while 0 means a
  // whole scan in one process. A window of 0 means not given, as ids start at 1. The messages
  // further down that pick a name by step rely on at most one step being set.
  const int steps = !opt.makePlan.empty() + (opt.window > 0) + opt.merge + !opt.makeFacts.empty() +
                    !opt.nullSet.empty();
  if (steps > 1) return Fail("give one of --make-plan, --window, --merge, --make-facts and --null-set", status, error);
  // These three steps read an existing plan. The other two do not: --make-plan writes one, and
  // --null-set works from its key.
  if ((opt.window > 0 || opt.merge || !opt.makeFacts.empty()) && opt.plan.empty())
    return Fail(std::string(opt.merge ? "--merge" : opt.window > 0 ? "--window" : "--make-facts") +
                    " needs --plan FILE",
                status, error);
  // The converse of the check before it. It also refuses --plan together with --make-plan, since
  // none of the three accepted steps is set then.
  if (!opt.plan.empty() && opt.window == 0 && !opt.merge && opt.makeFacts.empty())
    return Fail("--plan goes with --window, --merge or --make-facts", status, error);
  if (!opt.facts.empty() && opt.window == 0) return Fail("--facts goes with --window", status, error);
  // Testing facts is enough to require --window too, because the line before has already refused
  // --facts without it.
  if (!opt.nulls.empty() && opt.facts.empty()) return Fail("--nulls goes with --window and --facts", status, error);
  // Facts and null sets exist for calibration, and with N at 0 there would be no null data sets to
  // describe or simulate.
  if ((!opt.makeFacts.empty() || !opt.facts.empty() || !opt.nullSet.empty()) && opt.calibrate == 0)
    return Fail(std::string(!opt.makeFacts.empty() ? "--make-facts" : !opt.facts.empty() ? "--facts" : "--null-set") +
                    " is for calibrated scans: it needs --calibrate N",
                status, error);
  if (opt.merge && opt.parts.empty())
    return Fail("--merge needs the window results (PART files) after the options", status, error);
  // The two emptiness tests differ exactly when one file is given without the other. From here on,
  // testing sites alone stands for the pair.
  if (opt.sites.empty() != opt.locs.empty())
    return Fail("--sites and --locs go together", status, error);
  if (!opt.sites.empty()) {
    if (!opt.vcf.empty()) return Fail("give --vcf or --sites and --locs, not both", status, error);
    // These options choose regions, samples, sites or genotype handling within a VCF, so they are
    // refused with the LDhat files rather than silently ignored.
    if (!opt.regions.empty() || !opt.regionsFile.empty() || !opt.samples.empty() || !opt.samplesFile.empty() ||
        !opt.exclude.empty() || opt.genotypes)
      return Fail("--region, --regions-file, --samples, --samples-file, --exclude and --genotypes go with --vcf",
                  status, error);
  }
  // An fpr of 0 means not given, since the option accepts only values above 0.
  if (opt.fpr > 0 && opt.calibrate == 0) return Fail("--fpr needs --calibrate N", status, error);
  // N null data sets give no p-value below 1 / (N + 1): a smaller ALPHA
  // would leave every window without a threshold.
  if (opt.fpr > 0 && std::floor(opt.fpr * (opt.calibrate + 1.0) + 1e-9) < 1) {
    char text[160];
    // The N suggested is the check above solved for N: for 0.03, 1 / 0.03 - 1 is about 32.3,
    // rounded up to 33, and 0.03 x 34 = 1.02 passes. The slack is subtracted here, so that
    // rounding just above a whole number does not ask for one data set too many.
    std::snprintf(text, sizeof text,
                  "--fpr %g needs --calibrate %d or more: the smallest p-value of N null data sets is 1/(N+1)",
                  opt.fpr, static_cast<int>(std::ceil(1.0 / opt.fpr - 1.0 - 1e-9)));
    return Fail(text, status, error);
  }
  // The calibrated threshold is the gain that matches ALPHA among the null data sets, so both
  // numbers are needed.
  if (opt.calibratedThreshold && (opt.calibrate == 0 || opt.fpr == 0))
    return Fail("--threshold calibrated needs --calibrate N and --fpr ALPHA", status, error);
  // Merging works from the window results and a null set is simulated from its key, so these two
  // steps need no genotype input.
  if (!opt.merge && opt.nullSet.empty() && opt.vcf.empty() && opt.sites.empty())
    return Fail("--vcf FILE (or --sites FILE --locs FILE) is required", status, error);
  // A null set is analysed as well as simulated, so it still needs the table; merging is the one
  // step let off here.
  if (!opt.merge && opt.table.empty()) return Fail("--table FILE is required", status, error);
  // The planning and facts steps are exempt because their own options already name the file they
  // write. For the others the message uses the word the help gives that step's output: PART, NULLS
  // or PREFIX.
  if (opt.makePlan.empty() && opt.makeFacts.empty() && opt.out.empty())
    return Fail(std::string("--out ") +
                    (opt.window > 0 ? "PART" : !opt.nullSet.empty() ? "NULLS" : "PREFIX") + " is required",
                status, error);
  if (!opt.samples.empty() && !opt.samplesFile.empty())
    return Fail("give one of --samples and --samples-file", status, error);
  // Keeps the stretch shared with the left neighbour apart from the one shared with the right.
  // With 3000 SNPs a window, an overlap of 1499 passes and 1500 is refused. The option's limit of
  // 1000000 keeps the doubling well within int.
  if (2 * opt.overlapSnps >= opt.windowSnps)
    return Fail("--overlap-snps must be below half of --window-snps (" +
                    std::to_string(opt.windowSnps) + ")",
                status, error);
  // Resolved last, so a scan or step that passes all checks goes on with at least one thread.
  if (opt.threads == 0) opt.threads = AvailableCores();
  return true;
}

}  // namespace qz
