// Pair configurations, canonical rows, and the curves summed over missing
// characters and phases, checked against brute-force sums.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "readfile.h"
#include "singlelik.h"
#include "testutil.h"

namespace {

std::vector<int> Canon(std::vector<int> c, int n) {
  c.resize(9, 0);
  OrderPtHap(c.data(), n);
  return c;
}

// Canonical row of a complete configuration, by brute force over the row
// order: a = 1..P, b = 1..a, c01 = 0..b.
int RowByEnumeration(const std::vector<int>& c, int n) {
  int row = 0;
  for (int a = 1; a <= n / 2; ++a)
    for (int b = 1; b <= a; ++b)
      for (int c01 = 0; c01 <= b; ++c01) {
        int c11 = b - c01;
        if (c[1] == a - c11 && c[2] == c01 && c[3] == c11) return row;
        ++row;
      }
  return -1;
}

// Curve of a set of haplotypes (pairs of characters '0', '1', '?') summed by
// brute force over every assignment of the missing characters.
std::vector<double> BruteHap(const std::vector<std::string>& haps, const LikTable& t) {
  std::vector<int> miss;
  for (size_t h = 0; h < haps.size(); ++h)
    for (int s = 0; s < 2; ++s)
      if (haps[h][s] == '?') miss.push_back(static_cast<int>(2 * h + s));
  std::vector<double> sum(t.numRate, 0.0);
  const int n = static_cast<int>(haps.size());
  for (long mask = 0; mask < (1L << miss.size()); ++mask) {
    std::vector<std::string> full = haps;
    for (size_t q = 0; q < miss.size(); ++q)
      full[miss[q] / 2][miss[q] % 2] = (mask >> q) & 1 ? '1' : '0';
    std::vector<int> c(9, 0);
    for (const std::string& h : full) ++c[(h[0] - '0') + 2 * (h[1] - '0')];
    c = Canon(c, n);
    int row = CanonIndex(c.data());
    for (int k = 0; k < t.numRate; ++k) sum[k] += std::exp(t.configLik[row * t.numRate + k]);
  }
  for (double& v : sum) v = std::log(v);
  return sum;
}

std::vector<int> HapCounts(const std::vector<std::string>& haps) {
  std::vector<int> seq, sample;
  for (size_t h = 0; h < haps.size(); ++h) {
    seq.push_back(haps[h][0]);
    seq.push_back(haps[h][1]);
    sample.push_back(static_cast<int>(h));
  }
  std::vector<int> c(9);
  GetPairFreqHap(c.data(), seq.data(), 2, sample.data(), static_cast<int>(haps.size()), 0, 1);
  return c;
}

}  // namespace

TEST(PairConfig, CountsOfHaplotypesAndGenotypes) {
  // Haplotypes 01 and 1?: c01 = 1, c1? = 1; a "2" counts as missing.
  EXPECT_EQ(HapCounts({"01", "1?"}), (std::vector<int>{0, 0, 1, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(HapCounts({"21", "22", "0x"}), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 1, 1}));
  // Genotypes at position 4 * code(first) + code(second).
  std::vector<int> seq = {'2', '2', '0', '0', '?', '1', '1', 'x'};
  std::vector<int> sample = {0, 1, 2, 3, 0};
  std::vector<int> g(16);
  GetPairFreqGeno(g.data(), seq.data(), 2, sample.data(), 5, 0, 1);
  std::vector<int> want(16, 0);
  want[15] = 2;  // the first individual, sampled twice
  want[5] = 1;
  want[2] = 1;
  want[11] = 1;
  EXPECT_EQ(g, want);
}

TEST(PairConfig, CanonicalFormAndRow) {
  struct Case {
    std::vector<int> in;
    int n;
    std::vector<int> canon;
    int row;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 10, {4, 3, 2, 1}, 23},
      {{6, 1, 3, 0}, 10, {6, 3, 1, 0}, 8},
      {{5, 0, 0, 5}, 10, {5, 0, 0, 5}, 44},
      {{3, 0, 0, 1}, 4, {3, 0, 0, 1}, 0},
      {{0, 2, 2, 0}, 4, {0, 2, 2, 0}, 6},
  };
  for (const Case& c : cases) {
    std::vector<int> got = Canon(c.in, c.n);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 4), c.canon);
    EXPECT_EQ(CanonIndex(got.data()), c.row);
  }
  // With missing data the flips count missing haplotypes in n.
  EXPECT_EQ(Canon({2, 1, 0, 1, 1, 0, 2, 0, 3}, 10),
            (std::vector<int>{2, 1, 0, 1, 1, 0, 2, 0, 3}));
  // n = 4: the seven rows in order.
  const std::vector<std::vector<int>> rows4 = {{3, 0, 0, 1}, {2, 1, 1, 0}, {2, 1, 0, 1}, {1, 2, 1, 0},
                                               {2, 0, 0, 2}, {1, 1, 1, 1}, {0, 2, 2, 0}};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(CanonIndex(Canon(rows4[r], 4).data()), r);
  // Every complete configuration of 9 and 10 haplotypes with both SNPs
  // polymorphic lands on its row of the enumeration, and the rows have no gap.
  for (int n : {9, 10}) {
    std::vector<int> seen(NumCanonConfig(n), 0);
    for (int c00 = 0; c00 <= n; ++c00)
      for (int c10 = 0; c00 + c10 <= n; ++c10)
        for (int c01 = 0; c00 + c10 + c01 <= n; ++c01) {
          int c11 = n - c00 - c10 - c01;
          if (c10 + c11 == 0 || c00 + c01 == 0 || c01 + c11 == 0 || c00 + c10 == 0) continue;
          std::vector<int> c = Canon({c00, c10, c01, c11}, n);
          int row = CanonIndex(c.data());
          ASSERT_EQ(row, RowByEnumeration(c, n));
          ++seen[row];
        }
    for (int v : seen) EXPECT_GT(v, 0);
  }
}

TEST(PairConfig, PolymorphismTestAndLogFactorials) {
  // Sites: both alleles; only 0; only "2"; 1 and ?.
  std::vector<int> seq = {'0', '0', '2', '1', '1', '0', '2', '?'};
  std::vector<int> sample = {0, 1};
  std::vector<int> poly(4), mono(4);
  EXPECT_EQ(SnpHetero(poly.data(), mono.data(), seq.data(), 4, sample.data(), 2, 0.0), 2);
  EXPECT_EQ(poly[0], 0);
  EXPECT_EQ(poly[1], 2);
  EXPECT_EQ(mono[0], 1);
  EXPECT_EQ(mono[1], 3);
  std::vector<double> lf(4);
  GetLnfac(lf.data(), 4);
  EXPECT_EQ(lf[0], 0.0);
  EXPECT_EQ(lf[1], 0.0);
  EXPECT_DOUBLE_EQ(lf[2], std::log(2.0));
  EXPECT_DOUBLE_EQ(lf[3], std::log(6.0));
}

TEST(PairCurve, CompleteHaplotypesReadTheirTableRow) {
  LikTable t = MakeTable(10, 7, 30.0);
  std::vector<double> lf(12), out(7);
  GetLnfac(lf.data(), 12);
  int c[9] = {1, 2, 3, 4, 0, 0, 0, 0, 0};
  CalHapLik(out.data(), c, lf.data(), 10, 7, t.configLik.data());
  for (int k = 0; k < 7; ++k) EXPECT_EQ(out[k], t.configLik[23 * 7 + k]);
  EXPECT_EQ(c[1], 2);  // the raw counts stay as they were
}

TEST(PairCurve, MissingCharactersMatchBruteForce) {
  const int n = 7;
  LikTable t = MakeTable(n, 9, 40.0);
  std::vector<double> lf(n + 2), out(9);
  GetLnfac(lf.data(), n + 2);
  // The examples of the documentation, then random samples.
  std::vector<std::vector<std::string>> sets = {
      {"00", "00", "11", "1?", "01", "10", "00"},
      {"00", "00", "00", "10", "01", "11", "??"},
  };
  std::mt19937 rng(7);
  const char alle[3] = {'0', '1', '?'};
  while (sets.size() < 40) {
    std::vector<std::string> haps;
    for (int h = 0; h < n; ++h) haps.push_back({alle[rng() % 3], alle[rng() % 3]});
    std::vector<int> c = HapCounts(haps);
    if (PairLacksAllele(c.data())) continue;
    sets.push_back(haps);
  }
  for (const auto& haps : sets) {
    std::vector<int> c = HapCounts(haps);
    CalHapLik(out.data(), c.data(), lf.data(), n, 9, t.configLik.data());
    std::vector<double> want = BruteHap(haps, t);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[k], want[k], 1e-12);
  }
  // n = 4, haplotypes 00, 00, 11, 1?: ln(exp(row 4) + exp(row 2)).
  LikTable t4 = MakeTable(4, 3, 10.0);
  std::vector<double> lf4(6), o4(3);
  GetLnfac(lf4.data(), 6);
  std::vector<int> c4 = HapCounts({"00", "00", "11", "1?"});
  CalHapLik(o4.data(), c4.data(), lf4.data(), 4, 3, t4.configLik.data());
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(o4[k], std::log(std::exp(t4.configLik[4 * 3 + k]) + std::exp(t4.configLik[2 * 3 + k])),
                1e-13);
}

TEST(PairCurve, PairsThatCannotHaveARowAreDetected) {
  EXPECT_TRUE(PairLacksAllele(HapCounts({"02", "02", "12"}).data()));
  EXPECT_TRUE(PairLacksAllele(HapCounts({"0?", "01", "?0"}).data()));
  EXPECT_FALSE(PairLacksAllele(HapCounts({"0?", "11", "?0"}).data()));
}

TEST(PairCurve, GenotypesMatchBruteForceOverPhasesAndCompletions) {
  const int m = 4, n = 2 * m;
  LikTable t = MakeTable(n, 6, 20.0);
  std::vector<double> lf(n + 2), out(6), work(6);
  GetLnfac(lf.data(), n + 2);
  const char gch[4] = {'0', '1', '2', '?'};
  std::mt19937 rng(11);
  int tested = 0;
  // Two individuals ("2","2") and ("0","0"), m = 2: ln(exp(row 1) + exp(row 0)).
  {
    LikTable t2 = MakeTable(4, 3, 10.0);
    std::vector<double> lf2(6), o2(3), w2(3);
    GetLnfac(lf2.data(), 6);
    std::vector<int> g(16, 0);
    g[15] = 1;
    g[5] = 1;
    CalDipLik(o2.data(), w2.data(), g.data(), lf2.data(), 2, 3, t2.configLik.data());
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(o2[k], std::log(std::exp(t2.configLik[3 + k]) + std::exp(t2.configLik[k])), 1e-13);
  }
  while (tested < 40) {
    std::vector<std::string> ind;
    for (int i = 0; i < m; ++i) ind.push_back({gch[rng() % 4], gch[rng() % 4]});
    // Every SNP must show both alleles: a "2", or a "0" and a "1".
    bool ok = true;
    for (int s = 0; s < 2; ++s) {
      bool z = false, o = false;
      for (const auto& g : ind) {
        z |= g[s] == '0' || g[s] == '2';
        o |= g[s] == '1' || g[s] == '2';
      }
      ok &= z && o;
    }
    if (!ok) continue;
    ++tested;
    std::vector<int> seq, sample;
    for (int i = 0; i < m; ++i) {
      seq.push_back(ind[i][0]);
      seq.push_back(ind[i][1]);
      sample.push_back(i);
    }
    std::vector<int> g(16);
    GetPairFreqGeno(g.data(), seq.data(), 2, sample.data(), m, 0, 1);
    CalDipLik(out.data(), work.data(), g.data(), lf.data(), m, 6, t.configLik.data());
    // Brute force: every phase of every double heterozygote, then every
    // completion of the missing characters of the haplotypes.
    std::vector<int> dh;
    for (int i = 0; i < m; ++i)
      if (ind[i] == "22") dh.push_back(i);
    std::vector<double> sum(6, 0.0);
    for (long ph = 0; ph < (1L << dh.size()); ++ph) {
      std::vector<std::string> haps;
      int q = 0;
      for (int i = 0; i < m; ++i) {
        std::string h1 = "??", h2 = "??";
        if (ind[i] == "22") {
          bool cis = (ph >> q++) & 1;
          h1 = cis ? "00" : "01";
          h2 = cis ? "11" : "10";
        } else {
          for (int s = 0; s < 2; ++s) {
            char c = ind[i][s];
            h1[s] = c == '2' ? '0' : c;
            h2[s] = c == '2' ? '1' : c;
          }
        }
        haps.push_back(h1);
        haps.push_back(h2);
      }
      std::vector<double> part = BruteHap(haps, t);
      for (int k = 0; k < 6; ++k) sum[k] += std::exp(part[k]);
    }
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(out[k], std::log(sum[k]), 1e-12);
  }
}
