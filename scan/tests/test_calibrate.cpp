// Calibration: p-values and thresholds of null sets, q-values, the bins that
// windows share, and null data sets that match their windows.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>

#include "calibrate.h"
#include "coalescent_sim.h"
#include "recomb_map.h"
#include "rng.h"
#include "scan_fixture.h"
#include "scan_tables.h"
#include "sim_output.h"
#include "window_run.h"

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
  // The size history is part of the key and of the seed, and the model
  // carries it; a constant history given is no history.
  WindowFacts h = a;
  h.history = parse_size_history("0:1,0.02:0.1,0.06:1", "test");
  EXPECT_FALSE(KeyOf(h) == KeyOf(a));
  EXPECT_NE(ModelOf(KeyOf(h), rates, 1).seed, ModelOf(KeyOf(a), rates, 1).seed);
  EXPECT_EQ(ModelOf(KeyOf(h), rates, 1).history.text(), "0:1,0.02:0.1,0.06:1");
  EXPECT_NE(KeyOf(h).Text(), KeyOf(a).Text());
  WindowFacts h2 = h;
  h2.history = parse_size_history("0:1,0.02:0.2,0.06:1", "test");
  EXPECT_FALSE(KeyOf(h2) == KeyOf(h));
  EXPECT_NE(ExactModelOf(h2, rates, 1).seed, ExactModelOf(h, rates, 1).seed);
  WindowFacts c = a;
  c.history = parse_size_history("0:1", "test");
  EXPECT_TRUE(KeyOf(c) == KeyOf(a));
  EXPECT_EQ(KeyOf(c).Text(), KeyOf(a).Text());
  EXPECT_EQ(ModelOf(KeyOf(c), rates, 1).seed, ModelOf(KeyOf(a), rates, 1).seed);
  EXPECT_EQ(ExactModelOf(c, rates, 1).seed, ExactModelOf(a, rates, 1).seed);
  // The model sits in its bins: sites within 25 %, span within 40 %, the
  // rate among the bin's six trial rates.
  const NullModel m = ModelOf(KeyOf(a), rates, 1);
  EXPECT_NEAR(m.sites, 900, 900 * 0.25);
  EXPECT_NEAR(m.lengthKb * (m.sites - 1.0) / (m.sites + 1.0), 290, 290 * 0.4);
  EXPECT_GE(m.targetFit, rates[66]);
  EXPECT_LE(m.targetFit, rates[71]);
  EXPECT_EQ(m.rho, m.targetFit);
  EXPECT_EQ(m.missing, 0.0);
}

// A null data set: the same for the same model and replicate, other for
// another replicate; its analysis selects about the window's SNPs.
TEST(Calibrate, NullDataSetsAreDeterministicAndMatched) {
  ScanTables tables;
  Error error;
  ASSERT_TRUE(tables.Load(std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt", error)) << FormatError(error);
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

// The null rate rule on pilots whose fits are known: fit = rate * bias,
// so the rate is the target fit / bias, inside the ladder and beyond it;
// a step out of order (noise) is pooled with its neighbour.
TEST(Calibrate, NullRateMatchesThePilotsFitsToTheTarget) {
  const std::vector<double> rates = TrialRates();
  const double step = std::log(rates[1] / rates[0]);
  NullModel m;
  m.targetFit = rates[50];
  auto pilots = [&](const std::function<int(double)>& fitOf) {
    std::vector<NullRun> runs(kPilotRuns);
    for (int i = 0; i < kPilotRuns; ++i) {
      const double rho = m.targetFit * std::pow(2.0, i / kPilotSets - (kPilotSteps - 1) / 2);
      runs[static_cast<size_t>(i)].ok = true;
      runs[static_cast<size_t>(i)].wholeRateInd = fitOf(rho);
    }
    return runs;
  };
  auto indexOf = [&](double rate) {
    const int k = static_cast<int>(std::lround(std::log(rate / rates[0]) / step));
    return std::min(std::max(k, 0), static_cast<int>(rates.size()) - 1);
  };
  for (double bias : {1.0, 0.3, 2.5, 0.1, 10.0}) {
    const double got = NullRate(m, pilots([&](double rho) { return indexOf(rho * bias); }), rates);
    // Interpolated between grid rates: within one grid step of the truth.
    EXPECT_NEAR(std::log(got), std::log(m.targetFit / bias), step) << bias;
  }
  // Beyond twice the ladder's span the rate stops there.
  EXPECT_NEAR(NullRate(m, pilots([&](double rho) { return indexOf(rho * 40); }), rates),
              m.targetFit / 16, 1e-12);
  // The fit at every rate the same but one: the step out of order is
  // pooled, the rate is where the pooled fits cross the target.
  const double flat = NullRate(m, pilots([&](double rho) {
                                 return rho > m.targetFit * 1.5 ? 60 : rho < m.targetFit / 1.5 ? 40 : 50;
                               }),
                               rates);
  EXPECT_GT(flat, m.targetFit / 2);
  EXPECT_LE(flat, m.targetFit * 1.0001);
  // No pilot analysed: the target itself.
  EXPECT_EQ(NullRate(m, std::vector<NullRun>(kPilotRuns), rates), m.targetFit);
}

// Tajima's D and the singletons' share of a small sample worked by hand.
TEST(Calibrate, SampleStatistics) {
  // Four haplotypes, three sites: allele counts 1, 2, 3 (the first and the
  // third are singletons of their rarer allele): pi = 2(1*3 + 2*2 + 3*1)/12 = 5/3,
  // S = 3, a1 = 11/6.
  Sequ raw;
  raw.numSeq = 4;
  raw.numSnp = 3;
  raw.ploidy = 1;
  raw.seq = {'1', '1', '1',   // haplotype 1
             '0', '1', '1',   // haplotype 2
             '0', '0', '1',   // haplotype 3
             '0', '0', '0'};  // haplotype 4
  const SampleStats st = StatsOf(raw, 4);
  EXPECT_EQ(st.segregating, 3);
  EXPECT_NEAR(st.singletons, 2.0 / 3.0, 1e-12);
  const double n = 4, a1 = 1 + 0.5 + 1.0 / 3, a2 = 1 + 0.25 + 1.0 / 9;
  const double b1 = (n + 1) / (3 * (n - 1)), b2 = 2 * (n * n + n + 3) / (9 * n * (n - 1));
  const double c1 = b1 - 1 / a1, c2 = b2 - (n + 2) / (a1 * n) + a2 / (a1 * a1);
  const double e1 = c1 / a1, e2 = c2 / (a1 * a1 + a2);
  const double want = (5.0 / 3.0 - 3 / a1) / std::sqrt(e1 * 3 + e2 * 3 * 2);
  EXPECT_NEAR(st.tajimaD, want, 1e-12);
  // The same alleles as two unphased genotypes ('0' and '1' homozygous,
  // '2' heterozygous) give the same frequencies; a missing character
  // leaves its site with the others' counts; a monomorphic site is none.
  Sequ g;
  g.numSeq = 2;
  g.numSnp = 4;
  g.ploidy = 2;
  g.seq = {'2', '1', '1', '0',   // individual 1: haplotypes 1 and 2
           '0', '0', '2', '0'};  // individual 2: haplotypes 3 and 4
  const SampleStats gs = StatsOf(g, 4);
  EXPECT_EQ(gs.segregating, 3);
  EXPECT_NEAR(gs.tajimaD, want, 1e-12);
  raw.seq[0] = '?';  // site 1 now 0 of 3 derived: not segregating
  EXPECT_EQ(StatsOf(raw, 4).segregating, 2);
  EXPECT_EQ(StatsOf(Sequ(), 4).segregating, 0);
}

// The model check: samples of a population that went through a deep
// bottleneck, set against null data sets of constant size, lie outside
// the nulls' range of Tajima's D; samples of constant size lie inside.
TEST(Calibrate, ModelCheckFlagsABottleneckOnTajimasD) {
  ScanTables tables;
  Error error;
  ASSERT_TRUE(tables.Load(std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt", error)) << FormatError(error);
  const LikTable* table = tables.For(12, error);
  ASSERT_NE(table, nullptr);
  const std::vector<double> rates = TrialRates();
  auto sample = [&](const SizeHistory& h, uint64_t seed) {
    SimParams p;
    p.numHap = 12;
    p.fixedSites = 200;
    p.seed = seed;
    p.sizes = h;
    const SnpData d = snps_from_mutations(12, simulate_region(p, RecombMap(60, 0.5, {})));
    Sequ raw;
    raw.numSeq = 12;
    raw.numSnp = static_cast<int>(d.num_snp());
    raw.ploidy = 1;
    for (int q = 0; q < 12; ++q)
      for (size_t j = 0; j < d.num_snp(); ++j) raw.seq.push_back(static_cast<char>('0' + d.at(q, j)));
    return raw;
  };
  NullModel m;
  m.numHap = 12;
  m.sites = 200;
  m.lengthKb = 60;
  m.targetFit = m.rho = 0.5;
  m.seed = 5;
  std::vector<NullModel> models = {m};
  const NullSet set = SimulateNullSets(models, 39, *table, RunOptions(), rates, 4, [](int, int) {})[0];
  ASSERT_EQ(set.tajimaD.size(), 39u);
  const SizeHistory constant, bottleneck = parse_size_history("0:1,0.02:0.01,0.1:1", "test");
  int flaggedConstant = 0, flaggedBottleneck = 0;
  for (uint64_t k = 0; k < 10; ++k) {
    const ModelCheck a = CheckWindow(set, StatsOf(sample(constant, mix_seed(9, k)), 12), 0.5);
    const ModelCheck b = CheckWindow(set, StatsOf(sample(bottleneck, mix_seed(9, k)), 12), 0.5);
    flaggedConstant += a.outD;
    flaggedBottleneck += b.outD;
    EXPECT_EQ(b.Flags().find("tajima_d"), b.outD ? 0u : std::string::npos);
  }
  EXPECT_LE(flaggedConstant, 2);
  EXPECT_GE(flaggedBottleneck, 9);
}

// A work item that throws stops the rest from starting and reaches the
// caller once every thread has stopped (leaving a thread's function would
// end the process); progress counts only the items that finished.
TEST(Calibrate, RunParallelHandsAThrowToItsCaller) {
  for (const int threads : {1, 4}) {
    std::atomic<int> started{0}, finished{0};
    auto work = [&](int k) {
      ++started;
      if (k == 3) throw std::runtime_error("item 3");
    };
    try {
      RunParallel(1000, threads, work, [&](int) { ++finished; });
      ADD_FAILURE() << "no exception on " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "item 3");
    }
    EXPECT_EQ(finished.load(), started.load() - 1) << threads << " threads";
    if (threads == 1) {
      EXPECT_EQ(started.load(), 4);
    }
  }
}

}  // namespace qz
