// Calibration: p-values and thresholds of null sets, q-values, the bins that
// windows share, and null data sets that match their windows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "calibrate.h"
#include "scan_fixture.h"
#include "scan_tables.h"

namespace qz {
namespace {

NullSet SetOf(std::vector<double> gains) {
  std::sort(gains.begin(), gains.end(), std::greater<double>());
  NullSet set;
  set.gains = gains;
  return set;
}

}  // namespace

TEST(Calibrate, PValuesQuantilesAndThresholds) {
  const NullSet set = SetOf({5, 1, 3, 3, 0, 8, 2, 3, 7, 4});  // 10 nulls
  struct Case {
    double gain, p;
  } cases[] = {{9, 1.0 / 11}, {8, 2.0 / 11}, {3, 8.0 / 11}, {2.5, 8.0 / 11}, {0, 1.0}, {-1, 1.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(PValue(set, c.gain), c.p) << c.gain;
  EXPECT_EQ(NullQuantile(set, 0.5), 3);
  EXPECT_EQ(NullQuantile(set, 0.95), 8);
  EXPECT_EQ(NullQuantile(set, 0.0), 0);
  // alpha 0.3: (1 + c) / 11 <= 0.3 allows c <= 2 nulls at or above a gain,
  // so gains above the third largest (5) reach it.
  const double t = FprThreshold(set, 0.3);
  EXPECT_GT(t, 5.0);
  EXPECT_LT(t, 5.0 + 1e-12);
  EXPECT_TRUE(std::isinf(FprThreshold(set, 0.05)));  // 1/11 > 0.05: nothing reaches it
  // For many random null sets and gains: a gain reaches the threshold
  // exactly when its p-value is at most alpha, ties and the values of the
  // nulls themselves included.
  std::mt19937 rng(3);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<double> g;
    const int n = 5 + static_cast<int>(rng() % 200);
    for (int i = 0; i < n; ++i) g.push_back(static_cast<double>(rng() % 40) / 2.0);
    const NullSet s = SetOf(g);
    for (double alpha : {0.01, 0.05, 0.1, 0.2}) {
      const double thr = FprThreshold(s, alpha);
      for (double x = -1; x < 22; x += 0.25)
        EXPECT_EQ(x >= thr, AtMost(PValue(s, x), alpha, n)) << n << " " << alpha << " " << x;
    }
  }
}

TEST(Calibrate, BenjaminiHochbergQValues) {
  // m = 5: p * m / rank, then the running minimum from the largest.
  const std::vector<double> p = {0.01, 0.04, 0.03, 0.5, 0.02};
  const std::vector<double> q = QValues(p);
  const std::vector<double> want = {0.05, 0.05, 0.05, 0.5, 0.05};
  ASSERT_EQ(q.size(), want.size());
  for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], want[i], 1e-12) << i;
  EXPECT_EQ(QValues({0.9, 0.8}), (std::vector<double>{0.9, 0.9}));
  EXPECT_TRUE(QValues({}).empty());
}

TEST(Calibrate, WindowsShareANullSetWithinTheirBins) {
  const std::vector<double> rates = TrialRates();
  WindowFacts a;
  a.numHap = 20;
  a.sites = 900;
  a.lengthKb = 290;
  a.wholeRateInd = 70;
  WindowFacts b = a;
  b.sites = 950;
  b.lengthKb = 295;
  b.wholeRateInd = 71;
  EXPECT_EQ(KeyOf(a), KeyOf(b));
  EXPECT_EQ(ModelOf(KeyOf(a), rates, 1).seed, ModelOf(KeyOf(b), rates, 1).seed);
  // Another bin, another ploidy, sample size or missing fraction, another
  // seed: another set.
  for (auto change : std::vector<std::function<void(WindowFacts&)>>{
           [](WindowFacts& f) { f.sites = 1300; }, [](WindowFacts& f) { f.lengthKb = 400; },
           [](WindowFacts& f) { f.wholeRateInd = 76; }, [](WindowFacts& f) { f.genotypes = true; },
           [](WindowFacts& f) { f.numHap = 22; }, [](WindowFacts& f) { f.missing = 0.02; }}) {
    WindowFacts c = a;
    change(c);
    EXPECT_FALSE(KeyOf(c) == KeyOf(a));
    EXPECT_NE(ModelOf(KeyOf(c), rates, 1).seed, ModelOf(KeyOf(a), rates, 1).seed);
  }
  EXPECT_NE(ModelOf(KeyOf(a), rates, 1).seed, ModelOf(KeyOf(a), rates, 2).seed);
  // The model sits in its bins: sites within 25 %, span within 40 %, the
  // rate among the bin's six trial rates.
  const NullModel m = ModelOf(KeyOf(a), rates, 1);
  EXPECT_NEAR(m.sites, 900, 900 * 0.25);
  EXPECT_NEAR(m.lengthKb * (m.sites - 1.0) / (m.sites + 1.0), 290, 290 * 0.4);
  EXPECT_GE(m.rho, rates[66]);
  EXPECT_LE(m.rho, rates[71]);
  EXPECT_EQ(m.missing, 0.0);
}

// A null data set: the same for the same model and replicate, other for
// another replicate; its analysis selects about the window's SNPs.
TEST(Calibrate, NullDataSetsAreDeterministicAndMatched) {
  ScanTables tables;
  std::string error;
  ASSERT_TRUE(tables.Load(std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt", error)) << error;
  const LikTable* table = tables.For(12, error);
  ASSERT_NE(table, nullptr);
  NullModel m;
  m.numHap = 12;
  m.sites = 150;
  m.lengthKb = 40;
  m.rho = 0.5;
  m.seed = 77;
  for (bool genotypes : {false, true}) {
    m.genotypes = genotypes;
    m.missing = genotypes ? 0.02 : 0.0;
    const NullRun a = RunNull(m, 3, *table, RunOptions()), b = RunNull(m, 3, *table, RunOptions());
    const NullRun c = RunNull(m, 4, *table, RunOptions());
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.gain, b.gain);
    EXPECT_EQ(a.selected, b.selected);
    EXPECT_NE(a.gain, c.gain);
    // Selection keeps most of the 150 sites (the singletons and rare ones
    // go).
    EXPECT_GT(a.selected, 40);
    EXPECT_LE(a.selected, 150);
    EXPECT_GE(a.wholeRateInd, 0);
  }
}

}  // namespace qz
