#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "fail.h"
#include "lk_table.h"
#include "table_derive.h"
#include "two_locus_mc.h"

namespace qz {
namespace {

// Two haplotypes: the sample (00, 11) has probability
// E[(1 - e^{-2 theta T1})(1 - e^{-2 theta T2})] / 16, about theta^2/4 E[T1 T2],
// with E[T1 T2] = 1 + (rho+18)/(rho^2+13 rho+18); so has (01, 10).
TEST(TwoLocusMc, TwoHaplotypesFollowTheTwoLocusCoalescent) {
  McOptions o;
  o.numHap = 2;
  o.theta = 0.001;
  o.rates = {0.0, 2.0, 10.0, 100.0};
  o.genealogies = 40000;
  o.threads = 2;
  McTable t = simulate_table(o);
  ASSERT_EQ(t.table.num_rows(), 2u);
  for (size_t k = 0; k < o.rates.size(); ++k) {
    double want = std::log(o.theta * o.theta / 4 * pair_time_product_mean(o.rates[k]));
    for (size_t r = 0; r < 2; ++r) {
      EXPECT_NEAR(t.table.at(r, k), want, 4 * t.seLog[r * 4 + k] + 0.005) << "rho " << o.rates[k];
      EXPECT_GT(t.ess[r * 4 + k], 1000);
    }
  }
}

TEST(TwoLocusMc, ResultDoesNotDependOnThreads) {
  McOptions o;
  o.numHap = 5;
  o.rates = {0.0, 3.0, 30.0};
  o.genealogies = 200;
  o.seed = 5;
  o.threads = 1;
  McTable a = simulate_table(o);
  o.threads = 3;
  McTable b = simulate_table(o);
  EXPECT_EQ(a.table.values(), b.table.values());
  o.seed = 6;
  EXPECT_NE(a.table.values(), simulate_table(o).table.values());
}

// A size history of one epoch of size 1 draws the very same genealogies as
// none; size 2 throughout is the constant model with theta and rho doubled
// in time units of the new size, so with the same seed every genealogy is
// the same one, rescaled, and the tables agree to rounding.
TEST(TwoLocusMc, SizeHistoryRescalesTime) {
  McOptions o;
  o.numHap = 6;
  o.theta = 0.002;
  o.rates = {0.0, 4.0, 40.0};
  o.genealogies = 500;
  o.seed = 9;
  o.threads = 2;
  McTable plain = simulate_table(o);
  o.sizes = parse_size_history("0:1", "sizes");
  EXPECT_EQ(simulate_table(o).table.values(), plain.table.values());
  o.sizes = parse_size_history("0:2", "sizes");
  McTable twice = simulate_table(o);
  o.sizes = SizeHistory();
  o.theta = 0.004;
  o.rates = {0.0, 8.0, 80.0};
  McTable scaled = simulate_table(o);
  for (size_t i = 0; i < twice.table.values().size(); ++i) EXPECT_NEAR(twice.table.values()[i], scaled.table.values()[i], 1e-9) << i;
  EXPECT_GT(std::fabs(twice.table.values()[0] - plain.table.values()[0]), 0.5);
}

TEST(TwoLocusMc, RejectsBadOptions) {
  McOptions o;
  o.numHap = kMaxSimulateHap + 1;
  o.rates = {0.0};
  o.genealogies = 10;
  EXPECT_THROW(simulate_table(o), ToolError);
  o.numHap = 4;
  o.theta = 0;
  EXPECT_THROW(simulate_table(o), ToolError);
  o.theta = 0.001;
  o.rates = {-1.0};
  EXPECT_THROW(simulate_table(o), ToolError);
}

// The published 20-haplotype table, derived down to 10, against a fresh
// estimate at three of its grid rates: the differences must look like the
// Monte Carlo error the estimate reports (plus the 2-decimal rounding).
TEST(TwoLocusMc, AgreesWithThePublishedTableWithinReportedError) {
  std::string path = std::string(QZ_SHARED_DATA) + "/tables/lk_n20_t0.001.txt";
  std::ifstream probe(path);
  if (!probe) GTEST_SKIP() << "shared data not present (" << path << ")";
  LdhatTable ref = derive_table(read_lk_table_file(path), 10);
  std::vector<size_t> cols = {0, 10, 99};
  McOptions o;
  o.numHap = 10;
  for (size_t c : cols) o.rates.push_back(ref.rates()[c]);
  o.genealogies = 3000;
  o.threads = 3;
  o.seed = 2024;
  McTable t = simulate_table(o);
  std::vector<double> z;
  for (size_t r = 0; r < ref.num_rows(); ++r)
    for (size_t k = 0; k < cols.size(); ++k) {
      double se = std::hypot(t.seLog[r * cols.size() + k], 0.003);
      z.push_back(std::fabs(t.table.at(r, k) - ref.at(r, cols[k])) / se);
    }
  std::sort(z.begin(), z.end());
  // |N(0,1)| has median 0.67 and 95th percentile 1.96; a systematic offset
  // (a conditioning, a factor 2 in a class size, a missing root allele)
  // moves them far away.
  EXPECT_LT(z[z.size() / 2], 1.2);
  EXPECT_LT(z[z.size() * 95 / 100], 3.5);
}

}  // namespace
}  // namespace qz
