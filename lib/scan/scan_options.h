// The command line of quenzar-scan: every option in one table (its range,
// default and help; the usage text and --list-options come from it), and the
// checks between options, before any work starts.
#pragma once

#include <string>
#include <vector>

#include "fail.h"
#include "history_options.h"
#include "region.h"
#include "size_history.h"

namespace qz {

struct ScanOptions {
  std::string vcf;                   // --vcf FILE: VCF, bgzipped VCF or BCF
  std::string table;                 // --table FILE: lookup table
  std::string out;                   // --out PREFIX
  std::vector<std::string> regions;  // --region CHR[:FROM[-TO]], 1-based inclusive
  std::string regionsFile;           // -R, --regions-file FILE
  std::string samples;               // --samples A,B,... (a leading ^ excludes)
  std::string samplesFile;           // --samples-file FILE, one name a line
  bool genotypes = false;            // --genotypes: analyse unphased genotypes
  int threads = 0;                   // --threads N; 0: the cores available
  RunOptions run;                    // -F, -W, -T, -P
  // --settings scan|quenzar: the defaults of -F -W -T -P. quenzar: Quenzar's
  // own; scan: the scan's, chosen by measured power (kScanRun). An option
  // given on the command line wins over either.
  std::string settings = "scan";
  // --background search: report the search's own background, as Quenzar
  // does; by default (refit) it is refitted outside the accepted hotspots.
  bool searchBackground = false;
  // --genetic-map: PREFIX's genetic map files as well; --map-ne NE (0: not
  // given), --map-format FORMS.
  bool geneticMap = false;
  double mapNe = 0;
  std::string mapFormat = "all";
  int windowSnps = 3000;             // --window-snps N
  int overlapSnps = 300;             // --overlap-snps N
  double maxGapKb = 200.0;           // --max-gap KB
  std::string exclude;               // --exclude FILE.bed
  std::string exportDir;             // --export DIR
  bool quiet = false;                // --quiet
  bool plot = false;                 // --plot: PREFIX.svg as well
  int calibrate = 0;                 // --calibrate N: null data sets a window
  double fpr = 0;                    // --fpr ALPHA (0: none)
  bool calibratedThreshold = false;  // --threshold calibrated
  unsigned long long seed = 1;       // --seed S of the null data sets
  SizeHistory history;               // the population's size history (--sizes or a file)
  HistoryScale historyScale;         // its form, N0 and --mu when known
  std::string sites, locs;           // --sites FILE --locs FILE: LDhat input
  std::string chrom = "region";      // --chrom NAME of that input
  // A scan in steps (a workflow's jobs): --make-plan FILE writes the plan
  // and analyses nothing; --plan FILE --window ID analyses one window of it
  // into --out FILE; --plan FILE --merge PART... writes the outputs of
  // --out PREFIX from every window's result.
  std::string makePlan;
  std::string plan;
  int window = 0;
  bool merge = false;
  std::vector<std::string> parts;
  // Calibrated steps that share null sets between window jobs:
  // --plan FILE --make-facts FACTS writes what each window's null set is
  // matched to (its one-rate fit among them) and its key; --null-set KEY
  // --out NULLS simulates and analyses the null set of a key; --plan FILE
  // --window ID --facts FACTS [--nulls NULLS] analyses
  // the window against that null set instead of simulating its own.
  std::string makeFacts;
  std::string facts;
  std::string nullSet;
  std::string nulls;
  bool listChromosomes = false;  // --list-chromosomes: print them and stop
  bool printHistory = false;     // --print-history: print the size history (and the table's) and stop
};

// The scan's analysis defaults (--settings scan): a window of 20 SNPs, a
// potentially-hot rate of 12 per kb (-P 30000) and a gain threshold that
// gives a flat-map region about the false-positive rate Quenzar's -W 7 -T 26
// gives it; -F as Quenzar's. The README's "Settings and power" gives the
// measurements behind them.
RunOptions ScanDefaultRun();

// Parses argv[1..]; returns true to go on. Otherwise status is the exit
// status: 0 after --help or --list-options (on standard output), 1 with
// error set (naming the option), or 1 after the usage on standard error for
// an empty command line (error then empty).
bool ParseScanOptions(int argc, char** argv, ScanOptions& opt, int& status, Error& error);

// The Ne that turns the genetic map's rates into cM: --map-ne when given,
// else the present size of a size history read from a file (its N0), else
// 10,000. This is the one place that chooses it; from names where it came
// from (the option) for the map's companion file.
double MapNeOf(const ScanOptions& opt, std::string* from = nullptr);

// The cores this process may run on.
int AvailableCores();

}  // namespace qz
