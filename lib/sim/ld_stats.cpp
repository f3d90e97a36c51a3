/*
 * Computes the allele frequency spectrum and r^2 summaries from a matrix of 0/1 alleles. The two
 * LD functions add to an accumulator owned by the caller, so several samples can be pooled before
 * a mean is taken. Both first filter SNPs by minor allele count and then walk the pairs in index
 * order, relying on posMilli being ascending to stop early.
 */
#include "ld_stats.h"

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

int derived_count(const SnpData& d, size_t j) {
  int c = 0;
  for (int h = 0; h < d.numHap; ++h) c += d.at(h, j);
  return c;
}

// The indices come back ascending, which keeps the position order the pair loops need. With 10
// haplotypes, a SNP with 9 derived alleles has a minor count of 1.
std::vector<size_t> common_snps(const SnpData& d, int minMinor) {
  std::vector<size_t> keep;
  for (size_t j = 0; j < d.num_snp(); ++j) {
    int c = derived_count(d, j);
    if (std::min(c, d.numHap - c) >= minMinor) keep.push_back(j);
  }
  return keep;
}

}  // namespace

std::vector<double> site_frequency_spectrum(const SnpData& d) {
  std::vector<double> s(static_cast<size_t>(d.numHap + 1), 0.0);
  for (size_t j = 0; j < d.num_snp(); ++j) s[static_cast<size_t>(derived_count(d, j))] += 1;
  return s;
}

// For alleles 1100 and 1000, pi = 0.5, pj = 0.25 and pij = 0.25, so D = 0.125 and r^2 = 0.015625 /
// 0.046875 = 1/3.
double r_squared(const SnpData& d, size_t i, size_t j) {
  double n = d.numHap, pi = 0, pj = 0, pij = 0;
  for (int h = 0; h < d.numHap; ++h) {
    int x = d.at(h, i), y = d.at(h, j);
    pi += x;
    pj += y;
    pij += x & y;
  }
  pi /= n;
  pj /= n;
  pij /= n;
  double den = pi * (1 - pi) * pj * (1 - pj);
  // A SNP with one allele only has no variance; the pair counts as 0 instead of dividing by zero.
  if (den <= 0) return 0;
  double D = pij - pi * pj;
  return D * D / den;
}

void add_ld_by_distance(const SnpData& d, double binKb, int bins, int minMinor, LdBins* acc) {
  // Resizing keeps the sums of earlier calls and zeroes only newly added bins.
  acc->sum.resize(static_cast<size_t>(bins), 0.0);
  acc->pairs.resize(static_cast<size_t>(bins), 0);
  std::vector<size_t> keep = common_snps(d, minMinor);
  for (size_t x = 0; x < keep.size(); ++x)
    for (size_t y = x + 1; y < keep.size(); ++y) {
      double dist = static_cast<double>(d.posMilli[keep[y]] - d.posMilli[keep[x]]) / 1000.0;
      size_t b = static_cast<size_t>(dist / binKb);
      // Later y lie at least as far away, so the rest of this x can be skipped.
      if (b >= static_cast<size_t>(bins)) break;
      acc->sum[b] += r_squared(d, keep[x], keep[y]);
      acc->pairs[b] += 1;
    }
}

void add_ld_across(const SnpData& d, double a, double b, double lo, double hi, int minMinor, LdAcross* acc) {
  std::vector<size_t> keep = common_snps(d, minMinor);
  for (size_t x = 0; x < keep.size(); ++x)
    for (size_t y = x + 1; y < keep.size(); ++y) {
      double p = static_cast<double>(d.posMilli[keep[x]]) / 1000.0;
      double q = static_cast<double>(d.posMilli[keep[y]]) / 1000.0;
      double dist = q - p;
      if (dist > hi) break;
      if (dist < lo) continue;
      // A pair with one SNP inside the stretch and one outside enters neither mean: for a = 10 and
      // b = 12, 9 and 13 are across, 8 and 9 beside, 9 and 11 neither.
      if (p < a && q > b) {
        acc->sumAcross += r_squared(d, keep[x], keep[y]);
        ++acc->nAcross;
      } else if (q <= a || p >= b) {
        acc->sumBeside += r_squared(d, keep[x], keep[y]);
        ++acc->nBeside;
      }
    }
}

}  // namespace qz
