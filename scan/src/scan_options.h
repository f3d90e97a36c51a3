// The command line of quenzar-scan: every option, its default and its check,
// in one place, before any work starts.
#pragma once

#include <string>
#include <vector>

#include "region.h"
#include "size_history.h"

namespace qz {

struct ScanOptions {
  std::string vcf;                   // --vcf FILE: VCF, bgzipped VCF or BCF
  std::string table;                 // --table FILE: lookup table
  std::string out;                   // --out PREFIX
  std::vector<std::string> regions;  // --region CHR[:FROM[-TO]], 1-based inclusive
  std::string samples;               // --samples A,B,... (a leading ^ excludes)
  std::string samplesFile;           // --samples-file FILE, one name a line
  bool genotypes = false;            // --genotypes: analyse unphased genotypes
  int threads = 0;                   // --threads N; 0: the cores available
  RunOptions run;                    // -F, -W, -T, -P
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
  qz::SizeHistory history;           // --sizes START:SIZE,...: the null sets' population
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
  bool listChromosomes = false;  // --list-chromosomes: print them and stop
};

// Parses argv[1..]; returns true to go on. Otherwise status is the exit
// status: 0 after --help (usage on standard output), 1 after a message (one
// line on standard error, naming the option).
bool ParseScanOptions(int argc, char** argv, ScanOptions& opt, int& status);

// The cores this process may run on.
int AvailableCores();

// The usage text.
extern const char* const kScanUsage;

}  // namespace qz
