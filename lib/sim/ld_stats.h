// Summary statistics of simulated samples used to validate the simulator:
// site frequency spectrum, r^2 between SNPs, LD by distance and across a
// given stretch of the region.
#pragma once

#include <vector>

#include "sim_output.h"

namespace qz {

// spectrum[i] = number of SNPs whose derived allele is carried by i
// haplotypes, i = 0..numHap.
std::vector<double> site_frequency_spectrum(const SnpData& d);

// Squared correlation of the allele indicators of SNPs i and j.
double r_squared(const SnpData& d, size_t i, size_t j);

// Sum of r^2 and pair count of SNP pairs by distance: bin b holds pairs at
// distance [b*binKb, (b+1)*binKb). Only SNPs whose rarer allele is carried by
// at least minMinor haplotypes take part.
struct LdBins {
  std::vector<double> sum;
  std::vector<long long> pairs;
  double mean(size_t b) const { return pairs[b] ? sum[b] / static_cast<double>(pairs[b]) : 0; }
};
void add_ld_by_distance(const SnpData& d, double binKb, int bins, int minMinor, LdBins* acc);

// Mean r^2 of pairs at distance [lo, hi] kb that straddle [a, b] kb (one SNP
// before a, the other after b) and of those that lie wholly on one side.
struct LdAcross {
  double sumAcross = 0, sumBeside = 0;
  long long nAcross = 0, nBeside = 0;
  double across() const { return nAcross ? sumAcross / static_cast<double>(nAcross) : 0; }
  double beside() const { return nBeside ? sumBeside / static_cast<double>(nBeside) : 0; }
};
void add_ld_across(const SnpData& d, double a, double b, double lo, double hi, int minMinor, LdAcross* acc);

}  // namespace qz
