/*
 * Checks that a table reduced to fewer haplotypes equals the one the smaller sample would have
 * had. The expected values come from three sources: a mixture model that can be evaluated at every
 * sample size, a stored pair of tables for 50 and 48 haplotypes, and a second simulation with its
 * own seed. Target sizes that are too large or too small must throw, and the stored-table test
 * skips itself when its data is absent.
 */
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

// An exchangeable two-SNP model whose sampling probabilities are known for
// every sample size: a mixture of i.i.d. draws of the four haplotypes
// (00, 10, 01, 11), closed under relabelling alleles and exchanging SNPs.
struct Mixture {
  // q and w run in parallel. Each of the 3 base distributions gives 8 relabelled images with an
  // eighth of its weight, so the 24 weights still sum to 1.
  std::vector<std::array<double, 4>> q;
  std::vector<double> w;
  Mixture() {
    std::vector<std::array<double, 4>> base = {{0.7, 0.1, 0.15, 0.05}, {0.5, 0.3, 0.02, 0.18}, {0.4, 0.2, 0.25, 0.15}};
    std::vector<double> bw = {0.5, 0.3, 0.2};
    for (size_t j = 0; j < base.size(); ++j) {
      std::array<double, 4> p = base[j];
      for (int f1 = 0; f1 < 2; ++f1)
        for (int f2 = 0; f2 < 2; ++f2)
          for (int sw = 0; sw < 2; ++sw) {
            std::array<double, 4> t = p;
            // In the order (00, 10, 01, 11), relabelling SNP 1 swaps entries 0 with 1 and 2 with
            // 3: {0.7, 0.1, 0.15, 0.05} becomes {0.1, 0.7, 0.05, 0.15}.
            if (f1) t = {t[1], t[0], t[3], t[2]};
            if (f2) t = {t[2], t[3], t[0], t[1]};
            if (sw) std::swap(t[1], t[2]);
            q.push_back(t);
            w.push_back(bw[j] / 8);
          }
    }
  }
  // Log probability of one ordered sample, hence no multinomial factor. Every entry of q is
  // positive, so each log is finite.
  double log_prob(const Config& c) const {
    double s = 0;
    for (size_t j = 0; j < q.size(); ++j) {
      double l = std::log(w[j]);
      for (int h = 0; h < 4; ++h) l += c[static_cast<size_t>(h)] * std::log(q[j][static_cast<size_t>(h)]);
      s += std::exp(l);
    }
    return std::log(s);
  }
  LdhatTable table(int n) const {
    LdhatTable t = canonical_table(n, 0.001, uniform_rate_grid(2, 1.0));
    for (size_t r = 0; r < t.num_rows(); ++r) {
      const Config c = t.config(r);
      t.values().push_back(log_prob(c));
      // Marginalising sums probabilities, so the common factor e^-1.5 must come through unchanged;
      // a mix-up of the two rate columns would show.
      t.values().push_back(log_prob(c) - 1.5);  // the second rate: a shifted copy
    }
    return t;
  }
};

TEST(TableDerive, MarginalisesAnExchangeableModelExactly) {
  Mixture m;
  for (int to : {2, 5, 8}) {
    LdhatTable d = derive_table(m.table(9), to);
    LdhatTable want = m.table(to);
    ASSERT_EQ(d.lik.configCounts, want.lik.configCounts);
    for (size_t i = 0; i < d.values().size(); ++i) EXPECT_NEAR(d.values()[i], want.values()[i], 1e-9) << to << " entry " << i;
  }
}

TEST(TableDerive, RejectsLargerTargets) {
  Mixture m;
  EXPECT_THROW(derive_table(m.table(5), 6), ToolError);
  EXPECT_THROW(derive_table(m.table(5), 1), ToolError);
  // Deriving to the table's own size must return the values bit for bit, hence the exact
  // comparison.
  EXPECT_EQ(derive_table(m.table(5), 5).values(), m.table(5).values());
}

TEST(TableDerive, ReproducesThePublishedDerivedTable) {
  std::string dir = QZ_SHARED_DATA;
  std::ifstream probe(dir + "/tables/lk_n50_t0.001.txt");
  if (!probe) GTEST_SKIP() << "shared data not present (" << dir << ")";
  LdhatTable from = read_lk_table_file(dir + "/tables/lk_n50_t0.001.txt");
  LdhatTable want = read_lk_table_file(dir + "/tables/lk_n48_t0.001.txt");
  LdhatTable d = derive_table(from, 48);
  ASSERT_EQ(d.lik.configCounts, want.lik.configCounts);
  double worst = 0;
  for (size_t i = 0; i < d.values().size(); ++i) worst = std::max(worst, std::fabs(d.values()[i] - want.values()[i]));
  // Both start from the same 2-decimal values; the published one is rounded again.
  EXPECT_LE(worst, 0.005 + 1e-6);
}

// On a fresh clone: a table estimated for 6 haplotypes, derived down to 4,
// agrees with one estimated for 4 within the reported Monte Carlo errors.
TEST(TableDerive, AgreesWithSimulationForTheSmallerSample) {
  McOptions o;
  o.rates = {0.0, 4.0, 40.0};
  o.genealogies = 3000;
  o.threads = 2;
  o.numHap = 6;
  o.seed = 11;
  McTable six = simulate_table(o);
  o.numHap = 4;
  o.seed = 12;
  McTable four = simulate_table(o);
  LdhatTable d = derive_table(six.table, 4);
  size_t nr = o.rates.size();
  for (size_t r = 0; r < d.num_rows(); ++r) {
    double srcSe = 0;
    for (int kind = 0; kind < 4; ++kind) {
      Config c = d.config(r);
      ++c[static_cast<size_t>(kind)];
      size_t src = static_cast<size_t>(config_row_index(canonical_config(c, 6)));
      for (size_t k = 0; k < nr; ++k) srcSe = std::max(srcSe, six.seLog[src * nr + k]);
    }
    for (size_t k = 0; k < nr; ++k) {
      // The two runs use different seeds, so their errors combine in quadrature: 0.03 and 0.04
      // give 0.05, and the allowed gap is then 0.21.
      double se = std::hypot(four.seLog[r * nr + k], srcSe);
      EXPECT_NEAR(d.at(r, k), four.table.at(r, k), 4 * se + 0.01) << "row " << r + 1 << " rate " << o.rates[k];
    }
  }
}

}  // namespace
}  // namespace qz
