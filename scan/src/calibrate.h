// Calibrated p-values of a scan's hotspots, from null data sets simulated
// for each window.
//
// The null model of a window is the coalescent with recombination at one
// rate along the window (no hotspot) for a population of constant size:
// the window's sample size and ploidy, its length, its number of SNPs
// before selection (a fixed number of segregating sites, placed on the
// genealogy as ms -s places them) and its fraction of missing characters
// (scattered at random), at the rate of the window's one-rate fit of the
// whole region (the fit the search starts from: the best flat map of the
// data). Every null data set goes through the same selection and analysis
// as the window; its statistic is the gain of the best candidate of the
// first iteration (0 when no candidate gains anything). The p-value of a
// gain g against N null data sets is (1 + #{nulls with statistic >= g}) /
// (N + 1): the chance that a window of the same kind without any hotspot
// gives a first-iteration gain at least g. It is a family-wise p-value for
// the window (the best of all its candidates), and, for a hotspot accepted
// after the first iteration, conservative.
//
// Windows share a null set when they have the same sample size and ploidy
// and lie in the same bins of SNP count (25 % wide, on a log scale), of
// length (40 %), of whole-region rate (six trial rates, about 30 %) and of
// missing fraction (0.01): the null set is simulated at the bins' centre,
// with a seed of its own, so that it does not depend on which windows share
// it, on their order or on the thread count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records.h"
#include "region.h"

namespace qz {

// What a window's null model is matched to.
struct WindowFacts {
  int numHap = 0;         // haplotypes of the table (individuals x 2 for genotypes)
  bool genotypes = false;
  int sites = 0;          // SNPs the analysis reads before selection
  double lengthKb = 0;    // from the first SNP to the last
  int wholeRateInd = 0;   // the window's one-rate fit, a trial-rate index
  double missing = 0;     // fraction of missing characters
};

// The bins of a null set (windows with equal keys share one).
struct NullKey {
  int numHap = 0;
  bool genotypes = false;
  int siteBin = 0, lengthBin = 0, rateBin = 0, missingBin = -1;
  bool operator<(const NullKey& o) const;
  bool operator==(const NullKey& o) const;
  std::string Text() const;  // for the table of windows
};

NullKey KeyOf(const WindowFacts& f);

// The key of a text Text() wrote; false for any other text.
bool ParseNullKey(const std::string& text, NullKey& key);

// The null model at a key's bin centre.
struct NullModel {
  int numHap = 0;
  bool genotypes = false;
  int sites = 0;
  double lengthKb = 0;  // of the simulated region
  double rho = 0;       // per kb
  double missing = 0;
  uint64_t seed = 0;
  // false: the SNPs come from a Poisson number of mutations at the
  // Watterson estimate of theta from the window's SNPs (the alternative the
  // benchmark compares with a fixed number of sites).
  bool fixedSites = true;
};

NullModel ModelOf(const NullKey& key, const std::vector<double>& trialRate, uint64_t seed);

// The null model of the window's own values (no bins): the benchmark's
// reference for what sharing a null set changes.
NullModel ExactModelOf(const WindowFacts& f, const std::vector<double>& trialRate, uint64_t seed);

// One null data set: its statistic, and what the checks compare with the
// window (the selected SNPs and the refitted one-rate fit).
struct NullRun {
  double gain = 0;
  bool ok = false;
  int selected = 0;
  int wholeRateInd = -1;
};

// Simulates null data set `replicate` of the model and analyses it (first
// iteration only) with the table and options of its windows.
NullRun RunNull(const NullModel& model, int replicate, const LikTable& table,
                const RunOptions& run);

// The statistics of a null set, sorted in descending order.
struct NullSet {
  std::vector<double> gains;
};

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
