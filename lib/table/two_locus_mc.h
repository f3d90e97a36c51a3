// Monte Carlo estimate of a two-locus likelihood table.
//
// For each grid rate, genealogies of two loci (one SNP each) are drawn from
// the coalescent with recombination between them (rate rho/2 per lineage
// that carries both loci, every pair coalescing at rate 1, or 1/size under
// a size history). Given the two
// marginal trees the SNPs are independent under the symmetric two-allele
// model: root allele 0 or 1 with probability 1/2, allele changes at rate
// theta/2 along every branch, so a branch of length t changes it with
// probability (1 - exp(-theta t))/2; each site pattern's probability is
// computed exactly by pruning on its tree. The sum over all pairs of
// patterns with a configuration's counts is taken over the patterns that
// need at most two changes on their tree (the union or difference of at
// most two clades, and complements) and pairs needing at most three changes
// in all: the terms left out are smaller by a factor of order theta. That
// sum divided by the number of samples in the configuration's class is the
// genealogy's contribution to the probability of one particular sample with
// those counts, the quantity a table row holds; the table entry is the log
// of its mean over the genealogies.
#pragma once

#include <cstdint>
#include <vector>

#include "lk_table.h"
#include "size_history.h"

namespace qz {

constexpr int kMaxSimulateHap = 20;

struct McOptions {
  int numHap = 0;
  double theta = 0.001;
  std::vector<double> rates;   // grid of population recombination rates
  long long genealogies = 0;   // per rate
  uint64_t seed = 1;
  int threads = 1;
  SizeHistory sizes;           // pairs coalesce at rate 1/size of the epoch
};

struct McTable {
  LdhatTable table;                         // log of the mean contributions
  std::vector<double> seLog;                // row x rate: standard error of each log-likelihood
  std::vector<double> ess;                  // row x rate: effective number of contributing genealogies
  std::vector<long long> genealogiesPerRate;
};

McTable simulate_table(const McOptions& opt);

// The two-locus covariance of coalescence times for two haplotypes,
// E[T1 T2] in units of 2N generations: 1 + (rho+18)/(rho^2+13 rho+18).
double pair_time_product_mean(double rho);

// Rows whose effective number of genealogies falls below minEss at some rate.
std::vector<int> weak_rows(const McTable& t, double minEss);

}  // namespace qz
