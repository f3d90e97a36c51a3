// Statistical checks of the simulator against coalescent theory. Fixed
// seeds; tolerances are several standard errors of the replicate means.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coalescent_sim.h"
#include "fail.h"
#include "ld_stats.h"
#include "recomb_map.h"
#include "sim_output.h"
#include "size_history.h"
#include "two_locus_mc.h"

namespace qz {
namespace {

SnpData run(int n, double theta, const RecombMap& map, uint64_t seed) {
  SimParams p;
  p.numHap = n;
  p.theta = theta;
  p.seed = seed;
  return snps_from_mutations(n, simulate_region(p, map));
}

struct MeanSe {
  double sum = 0, sum2 = 0;
  int count = 0;
  void add(double x) {
    sum += x;
    sum2 += x * x;
    ++count;
  }
  double mean() const { return sum / count; }
  double se() const { return std::sqrt((sum2 / count - mean() * mean()) / (count - 1)); }
};

TEST(CoalescentSim, SameSeedSameSampleOtherSeedOtherSample) {
  RecombMap map(30, 1.0, {{10, 12, 30}});
  SnpData a = run(12, 2.0, map, 7), b = run(12, 2.0, map, 7), c = run(12, 2.0, map, 8);
  EXPECT_EQ(a.posMilli, b.posMilli);
  EXPECT_EQ(a.allele, b.allele);
  EXPECT_NE(a.posMilli, c.posMilli);
}

TEST(CoalescentSim, SegregatingSitesAndSpectrumMatchTheory) {
  const int n = 8, reps = 400;
  const double theta = 1.0, length = 20;
  RecombMap map(length, 1.0, {});
  double an = 0;
  for (int i = 1; i < n; ++i) an += 1.0 / i;
  MeanSe seg;
  std::vector<MeanSe> sfs(n);
  for (int r = 0; r < reps; ++r) {
    SnpData d = run(n, theta, map, 1000 + static_cast<uint64_t>(r));
    seg.add(static_cast<double>(d.num_snp()));
    std::vector<double> s = site_frequency_spectrum(d);
    for (int i = 1; i < n; ++i) sfs[static_cast<size_t>(i)].add(s[static_cast<size_t>(i)] * i / (theta * length));
  }
  EXPECT_NEAR(seg.mean(), theta * length * an, 4 * seg.se());
  // i * xi_i / (theta L) has mean 1 for every i.
  for (int i = 1; i < n; ++i) EXPECT_NEAR(sfs[static_cast<size_t>(i)].mean(), 1.0, 4 * sfs[static_cast<size_t>(i)].se()) << i;
}

// A fixed number of segregating sites: exactly that many SNPs at distinct
// positions, whose frequency spectrum is the expected one given S: class i
// holds a share (1/i) / a_n of the sites.
TEST(CoalescentSim, FixedSegregatingSitesKeepTheSpectrum) {
  const int n = 8, reps = 300, sites = 40;
  const double length = 20;
  RecombMap map(length, 1.0, {});
  double an = 0;
  for (int i = 1; i < n; ++i) an += 1.0 / i;
  std::vector<MeanSe> share(n);
  for (int r = 0; r < reps; ++r) {
    SimParams p;
    p.numHap = n;
    p.fixedSites = sites;
    p.seed = 500 + static_cast<uint64_t>(r);
    SnpData d = snps_from_mutations(n, simulate_region(p, map));
    ASSERT_EQ(d.num_snp(), static_cast<size_t>(sites));
    EXPECT_EQ(d.dropped, 0);
    std::vector<double> s = site_frequency_spectrum(d);
    for (int i = 1; i < n; ++i) share[static_cast<size_t>(i)].add(s[static_cast<size_t>(i)] / sites);
  }
  for (int i = 1; i < n; ++i)
    EXPECT_NEAR(share[static_cast<size_t>(i)].mean(), 1.0 / i / an, 4 * share[static_cast<size_t>(i)].se()) << i;
  // More sites than 1-bp positions is refused.
  SimParams p;
  p.numHap = n;
  p.fixedSites = 30;
  p.seed = 1;
  EXPECT_THROW(simulate_region(p, RecombMap(0.02, 1.0, {})), ToolError);
}

// For two haplotypes, E[T_x T_y] at loci a population recombination
// distance R apart is 1 + (R+18)/(R^2+13R+18); mutation counts in two short
// windows estimate it as E[S_A S_B] / (theta w)^2.
TEST(CoalescentSim, PairwiseCoalescenceTimesDecorrelateAtTheTheoreticalRate) {
  const double theta = 100, w = 0.1, rho = 1.0;
  for (double gap : {0.0, 2.0, 8.0}) {
    RecombMap map(2 * w + gap, rho, {});
    MeanSe prod;
    for (int r = 0; r < 6000; ++r) {
      SimParams p;
      p.numHap = 2;
      p.theta = theta;
      p.seed = 50000 + static_cast<uint64_t>(r);
      double sa = 0, sb = 0;
      for (const Mutation& m : simulate_region(p, map)) {  // unrounded: windows are dense
        if (m.pos < w) sa += 1;
        if (m.pos >= w + gap) sb += 1;
      }
      prod.add(sa * sb / (theta * w * theta * w));
    }
    double R = rho * (gap + w);  // distance between window centres
    EXPECT_NEAR(prod.mean(), pair_time_product_mean(R), 4 * prod.se()) << "gap " << gap;
  }
}

// Under a size history a pair coalesces at rate 1/size(t), so for two
// haplotypes E[S] = theta L E[T] with E[T] = integral of P(T > t); a single
// epoch of size 1 leaves every sample as it was.
TEST(CoalescentSim, SizeHistoryScalesCoalescenceTimes) {
  const double theta = 1.0, length = 20;
  RecombMap map(length, 0.5, {});
  struct Case {
    const char* sizes;
    double meanT;
  } cases[] = {
      {"0:1,0.5:0.2", (1 - std::exp(-0.5)) + std::exp(-0.5) * 0.2},
      {"0:0.25,0.1:4", 0.25 * (1 - std::exp(-0.4)) + std::exp(-0.4) * 4},
      {"0:2", 2.0},
  };
  for (const Case& c : cases) {
    MeanSe seg;
    for (int r = 0; r < 3000; ++r) {
      SimParams p;
      p.numHap = 2;
      p.theta = theta;
      p.seed = 7000 + static_cast<uint64_t>(r);
      p.sizes = parse_size_history(c.sizes, "sizes");
      seg.add(static_cast<double>(simulate_region(p, map).size()));
    }
    EXPECT_NEAR(seg.mean(), theta * length * c.meanT, 4 * seg.se()) << c.sizes;
  }
  SimParams p;
  p.numHap = 10;
  p.theta = 2;
  p.seed = 3;
  SnpData a = snps_from_mutations(10, simulate_region(p, map));
  p.sizes = parse_size_history("0:1", "sizes");
  SnpData b = snps_from_mutations(10, simulate_region(p, map));
  EXPECT_EQ(a.posMilli, b.posMilli);
  EXPECT_EQ(a.allele, b.allele);
}

TEST(CoalescentSim, LdDecaysFasterUnderHigherRecombination) {
  const int n = 20;
  LdBins low, high;
  for (int r = 0; r < 30; ++r) {
    add_ld_by_distance(run(n, 3.0, RecombMap(30, 0.2, {}), 300 + static_cast<uint64_t>(r)), 2.0, 5, 2, &low);
    add_ld_by_distance(run(n, 3.0, RecombMap(30, 4.0, {}), 300 + static_cast<uint64_t>(r)), 2.0, 5, 2, &high);
  }
  // r^2 falls with distance, and at every distance it is lower under the higher rate.
  EXPECT_GT(low.mean(0), low.mean(4) + 0.05);
  EXPECT_GT(high.mean(0), high.mean(4));
  for (size_t b = 0; b < 5; ++b) EXPECT_LT(high.mean(b) + 0.03, low.mean(b)) << "bin " << b;
}

TEST(CoalescentSim, HotspotBreaksLdAtItsPlace) {
  const int n = 20;
  RecombMap map(40, 0.1, {{19, 21, 100.0}});
  LdAcross hot;
  for (int r = 0; r < 30; ++r)
    add_ld_across(run(n, 3.0, map, 900 + static_cast<uint64_t>(r)), 19, 21, 2.5, 6.0, 2, &hot);
  ASSERT_GT(hot.nAcross, 100);
  ASSERT_GT(hot.nBeside, 100);
  // Pairs straddling the hotspot (200 units of rho) are close to linkage
  // equilibrium; pairs of the same distance beside it are not.
  EXPECT_LT(hot.across() * 2, hot.beside());
}

}  // namespace
}  // namespace qz
