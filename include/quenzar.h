// The run driver: command line, settings, table loading and the data-set
// pipeline.
#ifndef QUENZAR_QUENZAR_H
#define QUENZAR_QUENZAR_H

#include <string>

#include "records.h"

// Largest accepted window length: the edge-correction factors cost
// winLen * winLen operations, so longer windows would stall the start-up.
const int kMaxWinLen = 10000;

// Most grid points a search may lay over a region: 200,000 locs-file units
// (kb: a whole chromosome arm) at the block length 0.2. Candidates cost
// memory and time by the grid block, whatever the number of SNPs.
const int kMaxNumGrid = 1000000;

// Settings taken from the command line.
struct RunOptions {
  double maf;
  int winLen;
  double llrThrd;
  int popuSize;
};

// Writes the help text to standard error.
void PrintHelp();

// Parses argv into the file names and options. On misuse prints the help
// text (after the option's message when a value is rejected) and returns
// false.
bool ParseCommandLine(int argc, char** argv, FileNames& names, RunOptions& run);

// Fills the settings records from the options, as main does.
void IniSettings(const RunOptions& run, OptSr& opt, RateSearch& rates,
                 WinWeight& win, BootPara& boot);

// Reads the data set, selects its SNPs and runs every replicate through the
// pair curves and the search. Returns false with a message when the run
// must end with a failure. fast selects the pair-curve stage and search that
// reuse shared work; otherwise every pair stores its own curve and every
// candidate is fitted from scratch (the reference the fast path is tested
// against). Both give the same output.
bool ProcFile(LikTable& table, RateSearch& rates, FileNames& names, BootPara& boot,
              WinWeight& win, OptSr& opt, double maf, bool fast = true);

// The whole program; returns the exit status.
int QuenzarMain(int argc, char** argv, bool fast = true);

#endif
