// Calibrated p-values of a scan's hotspots, from null data sets simulated
// for each window.
//
// The null model of a window is the coalescent with recombination at one
// rate along the window (no hotspot) for a population of the scan's size
// history (constant when none is given): the window's sample size and
// ploidy, its length, its number of SNPs before selection (a fixed number
// of segregating sites, placed on the genealogy as ms -s places them) and
// its fraction of missing characters (scattered at random). Its rate is
// the one at which data sets of the model reproduce the window's one-rate
// fit of the whole region (the fit the search starts from: the best flat
// map of the data): a pilot of a few small sets at rates around that fit,
// analysed like the window, gives the rate by interpolation (NullRate).
// The fit is made with a table for a population of constant size, so under
// another history the fit and the model's rate differ; the same rule
// serves both. Every null data set goes through the same selection and
// analysis as the window; its statistic is the gain of the best candidate of the
// first iteration (0 when no candidate gains anything). The p-value of a
// gain g against N null data sets is (1 + #{nulls with statistic >= g}) /
// (N + 1): the chance that a window of the same kind without any hotspot
// gives a first-iteration gain at least g. It is a family-wise p-value for
// the window (the best of all its candidates), and, for a hotspot accepted
// after the first iteration, conservative.
//
// Windows share a null set when they have the same sample size, ploidy and
// size history and lie in the same bins of SNP count (25 % wide, on a log
// scale), of length (40 %), of whole-region rate (six trial rates, about
// 30 %) and of missing fraction (0.01): the null set is simulated at the bins' centre,
// with a seed of its own, so that it does not depend on which windows share
// it, on their order or on the thread count.
//
// The model check: for every null data set, the statistics a size history
// moves (Tajima's D, the share of singletons, the one-rate fit), whose 2.5
// and 97.5 percentiles the window's own values are set against.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records.h"
#include "region.h"
#include "size_history.h"

namespace qz {

// What a window's null model is matched to.
struct WindowFacts {
  int numHap = 0;         // haplotypes of the table (individuals x 2 for genotypes)
  bool genotypes = false;
  int sites = 0;          // SNPs the analysis reads before selection
  double lengthKb = 0;    // from the first SNP to the last
  int wholeRateInd = 0;   // the window's one-rate fit, a trial-rate index
  double missing = 0;     // fraction of missing characters
  SizeHistory history;    // of the population (constant: none given)
};

// The bins of a null set (windows with equal keys share one).
struct NullKey {
  int numHap = 0;
  bool genotypes = false;
  int siteBin = 0, lengthBin = 0, rateBin = 0, missingBin = -1;
  SizeHistory history;
  std::string historyText;  // history.text(), empty for a constant history
  bool operator<(const NullKey& o) const;
  bool operator==(const NullKey& o) const;
  std::string Text() const;  // for the table of windows
};

NullKey KeyOf(const WindowFacts& f);

// The key of a text Text() wrote for the size history given (its history
// part is the hash of that history's text); false for any other text, for
// the key of another history, and for bins that no window's facts give (a
// rate bin past the trial rates, a missing fraction of 1 or more, fewer than
// one site or more than an int holds, a length below 1 bp or past htslib's
// positions).
bool ParseNullKey(const std::string& text, NullKey& key, const SizeHistory& history = SizeHistory());

// The null model at a key's bin centre.
struct NullModel {
  int numHap = 0;
  bool genotypes = false;
  int sites = 0;
  double lengthKb = 0;  // of the simulated region
  double rho = 0;       // per kb: the rate simulated (NullRate sets it)
  double targetFit = 0; // per kb: the one-rate fit the null sets must reproduce
  double missing = 0;
  uint64_t seed = 0;
  // false: the SNPs come from a Poisson number of mutations at the
  // Watterson estimate of theta from the window's SNPs (the alternative the
  // benchmark compares with a fixed number of sites).
  bool fixedSites = true;
  SizeHistory history;
  // The half-width, in log rate, of the key's rate bin: how far a window's
  // one-rate fit may lie from targetFit (0 for a window's own model).
  double fitHalfBin = 0;
};

// The model at the key's bin centre, its rate still the target fit (rho ==
// targetFit) until NullRate sets it.
NullModel ModelOf(const NullKey& key, const std::vector<double>& trialRate, uint64_t seed);

// The null model of the window's own values (no bins): the benchmark's
// reference for what sharing a null set changes.
NullModel ExactModelOf(const WindowFacts& f, const std::vector<double>& trialRate, uint64_t seed);

// The summary statistics of a sample (before SNP selection): Tajima's D
// and the share of singletons (sites whose rarer allele is seen once), per
// site over the characters that are not missing (a genotype '2' is one copy
// of each allele, '1' two of allele 1), D's constants for numHap.
struct SampleStats {
  int segregating = 0;
  double tajimaD = 0;     // 0 with fewer than 2 segregating sites
  double singletons = 0;  // 0 without segregating sites
};

SampleStats StatsOf(const Sequ& raw, int numHap);

// One null data set: its statistic, and what the checks compare with the
// window (the selected SNPs, the refitted one-rate fit, the statistics).
struct NullRun {
  double gain = 0;
  bool ok = false;
  int selected = 0;
  int wholeRateInd = -1;
  SampleStats stats;
};

// Simulates null data set `replicate` of the model and analyses it (first
// iteration only) with the table and options of its windows.
NullRun RunNull(const NullModel& model, int replicate, const LikTable& table,
                const RunOptions& run);

// The null rate rule. The pilot of a model: kPilotSets data sets at each
// of kPilotSteps rates, the target fit times 2^-3 .. 2^3.
constexpr int kPilotSteps = 7;
constexpr int kPilotSets = 3;
constexpr int kPilotRuns = kPilotSteps * kPilotSets;
// Pilot data set `run` (0 .. kPilotRuns - 1) of the model, analysed.
NullRun RunPilot(const NullModel& model, int run, const LikTable& table, const RunOptions& opt);
// The rate at which the model's data sets give one-rate fits of mean log
// rate log(targetFit): the pilot's mean log fits at each rate (made
// non-decreasing), interpolated on the log scale (slope 1 beyond the
// ladder's ends).
double NullRate(const NullModel& model, const std::vector<NullRun>& pilot,
                const std::vector<double>& trialRate);

// The statistics of a null set: gains in descending order; the one-rate
// fits (log rate per kb), Tajima's D and singleton shares of the data sets
// that could be analysed, each ascending.
struct NullSet {
  std::vector<double> gains;
  std::vector<double> logFit, tajimaD, singletons;
  std::vector<double> selected;  // SNPs the selection kept, ascending
  double rho = 0;         // the rate simulated
  double fitHalfBin = 0;  // NullModel::fitHalfBin
};

// Collects a null set from its data sets.
NullSet CollectNullSet(const std::vector<NullRun>& runs, const NullModel& model,
                       const std::vector<double>& trialRate);

// Null sets of models: each model's pilot, its rate, then its N data sets,
// every step over all models in parallel on `threads` threads. The result
// depends on neither the thread count nor the order of runs. progress(done,
// total) after each run.
std::vector<NullSet> SimulateNullSets(std::vector<NullModel>& models, int numNull,
                                      const LikTable& table, const RunOptions& run,
                                      const std::vector<double>& trialRate, int threads,
                                      const std::function<void(int, int)>& progress,
                                      std::vector<std::vector<NullRun>>* runsOut = nullptr);

// How a window sits among its null set: each statistic's 2.5 and 97.5
// percentiles (nearest rank) and whether the window lies outside them.
// The one-rate fit's range is widened by the key's rate bin (fitHalfBin),
// where a window's fit may lie off the bin's centre.
struct ModelCheck {
  double tajimaD = 0, tajimaLo = 0, tajimaHi = 0;
  double singletons = 0, singletonsLo = 0, singletonsHi = 0;
  double fit = 0, fitLo = 0, fitHi = 0;  // per kb
  bool outD = false, outSingletons = false, outFit = false;
  bool Outside() const { return outD || outSingletons || outFit; }
  // "." or the statistics outside, comma-separated: tajima_d,singletons,one_rate.
  std::string Flags() const;
};

ModelCheck CheckWindow(const NullSet& set, const SampleStats& window, double windowFit);

// The q-quantile (nearest rank) of ascending values.
double Percentile(const std::vector<double>& ascending, double q);

// (1 + #{gains >= g}) / (N + 1).
double PValue(const NullSet& set, double gain);
// The q-quantile of the null gains (nearest rank).
double NullQuantile(const NullSet& set, double q);
// The smallest gain threshold t with: a gain g reaches t (g >= t) exactly
// when PValue(g) <= alpha. Infinite when no gain can (alpha < 1 / (N + 1)).
double FprThreshold(const NullSet& set, double alpha);
// Whether a p-value is at most alpha, with the tolerance FprThreshold uses.
bool AtMost(double p, double alpha, int numNull);

// Benjamini-Hochberg q-values of p-values, in their order.
std::vector<double> QValues(const std::vector<double>& p);

}  // namespace qz
