// The analysis of one region from data in memory: the entry point that every
// front end calls (Quenzar, the chromosome scan, the calibration).
//
// It selects the SNPs, computes the pair curves, runs the hotspot search and
// returns what it found in a RegionResult. It keeps no state between calls
// and touches no global state (it prints only on the transcript stream it is
// given and draws from a random generator of its own), so threads may
// analyse different regions at once, sharing one lookup table.
//
// This header is the face of the analysis for the front ends: the records
// they hand in and get back (sequences, positions, table, settings, the
// region's result and its calls) and the call itself; the search's own
// records and steps stay behind it (regionsearch.h, mixliktool.h).
#ifndef QUENZAR_REGION_H
#define QUENZAR_REGION_H

#include <ostream>
#include <string>
#include <vector>

#include "records.h"

class WorkPool;

// Largest accepted window length: the edge-correction factors cost
// winLen * winLen operations, so longer windows would stall the start-up.
const int kMaxWinLen = 10000;

// Most grid points a search may lay over a region: 200,000 locs-file units
// (kb: a whole chromosome arm) at the block length 0.2. Candidates cost
// memory and time by the grid block, whatever the number of SNPs.
const int kMaxNumGrid = 1000000;

// The settings a user gives a run (the options of Quenzar).
struct RunOptions {
  double maf = 0.05;      // minor-allele-frequency threshold (-F)
  int winLen = 7;         // window of the composite likelihood (-W)
  double llrThrd = 26.0;  // gain threshold of a hotspot (-T)
  int popuSize = 10000;   // effective population size (-P)
  // Settings Quenzar holds fixed and the chromosome scan may choose: a pair
  // of SNPs d apart in the window has weight 1 / d^weightPower, and
  // candidate hotspots are minHotLen to maxHotLen grid blocks long.
  double weightPower = 1.0;
  int minHotLen = 4;
  int maxHotLen = 12;
};

// How the analysis runs.
struct RegionSettings {
  RunOptions run;
  // The pair-curve stage and fitter that reuse shared work; false: the
  // straightforward ones (the same output, much slower).
  bool fast = true;
  // Stop after the first iteration's choice, accepted or not (its gain is
  // all a null replicate needs).
  bool firstIterationOnly = false;
  // Once the search ends, fit the background again over every grid block
  // outside the accepted hotspots (RegionResult::refitBkRateInd). The
  // search's own background leaves out, besides the hotspots, the stretches
  // first held out as potentially hot, whose local rates are the highest of
  // the region, so it sits below the region's rate; the refit does not.
  // The search and its hotspots are the same either way.
  bool refitBackground = false;
  // Stop once the best uniform rate of the whole region is known (the
  // result's wholeRateInd; no search): all that matching a region to its
  // null model needs.
  bool oneRateFitOnly = false;
  // Threads the analysis shares its independent work among (pair curves,
  // fits of the set-up, the candidates of every sweep); 1: the calling
  // thread only. The outcome is the same on any number. pool, when given,
  // is used in their place (a scan shares one between its windows).
  int threads = 1;
  WorkPool* pool = nullptr;
  // The program and the names its messages give the sample and the
  // positions (the sequence file and the locs file for Quenzar).
  std::string program = "Quenzar";
  std::string dataName;
  std::string locsName;
};

// The trial rates of every analysis (the fixed grid of the fits), per unit
// of length: what the rate indices of a RegionResult refer to.
std::vector<double> TrialRates();

// Analyses the sample raw (numSeq sequences of numSnp allele characters,
// haplotypes or genotypes as its ploidy says) at the positions rawLoci
// (numSnp positions, not decreasing) with the table, whose sample size the
// data must hold (numHap haplotypes, or numHap / 2 genotypes). Prints the
// transcript Quenzar prints from the selection to the end of the search on
// transcript (starting in the stream's default float format; the stream's
// format is given back on return). On failure the result's ok is false and
// errorText holds what Quenzar writes on standard error.
RegionResult AnalyseRegion(const LikTable& table, const Sequ& raw, const Loci& rawLoci,
                           const RegionSettings& settings, std::ostream& transcript);

#endif
