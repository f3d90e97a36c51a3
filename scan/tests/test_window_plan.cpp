// Windows over a stretch: their sizes and overlaps, cores that tile the
// stretch, and the gaps no window spans.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "window_plan.h"

namespace qz {
namespace {

// A stretch of n SNPs at the given spacing (bp) whose alleles make every SNP
// polymorphic enough to pass -F, for four haplotypes (two samples).
Stretch Even(int n, long long step, long long from = 1) {
  Stretch s;
  s.chrom = "c";
  s.numSample = 2;
  s.ploidy = {2, 2};
  for (int k = 0; k < n; ++k) {
    s.pos.push_back(from + 1000 + k * step);
    const unsigned char c[4] = {0, 1, 1, 0};
    s.calls.insert(s.calls.end(), c, c + 4);
  }
  s.from = from;
  s.to = s.pos.back() + 5000;
  for (long long p : s.pos) s.recordPos.push_back(p);
  return s;
}

ScanOptions Opt(int w, int o, double gapKb = 200) {
  ScanOptions opt;
  opt.windowSnps = w;
  opt.overlapSnps = o;
  opt.maxGapKb = gapKb;
  opt.run.maf = 0.0;
  return opt;
}

// The cores tile [from, to] in order; every window holds the selected SNPs
// of its core.
void ExpectTiling(const Stretch& s, const std::vector<WindowPlan>& ws, double maf = 0.0) {
  const std::vector<char> sel = SelectedSnps(s, false, maf);
  ASSERT_FALSE(ws.empty());
  EXPECT_EQ(ws.front().coreFrom, s.from);
  EXPECT_EQ(ws.back().coreTo, s.to);
  for (size_t i = 0; i < ws.size(); ++i) {
    EXPECT_LE(ws[i].coreFrom, ws[i].coreTo) << i;
    if (i > 0) {
      EXPECT_EQ(ws[i].coreFrom, ws[i - 1].coreTo + 1) << i;
    }
    for (size_t k = 0; k < s.pos.size(); ++k) {
      const long long p = s.pos[k];
      if (sel[k] && p >= ws[i].coreFrom && p <= ws[i].coreTo) {
        EXPECT_GE(static_cast<int>(k), ws[i].first) << i;
        EXPECT_LE(static_cast<int>(k), ws[i].last) << i;
      }
    }
  }
}

}  // namespace

TEST(WindowPlan, SizesOverlapsAndCores) {
  struct Case {
    int n, w, o;
    size_t windows;
  } cases[] = {{100, 100, 10, 1}, {101, 100, 10, 2}, {1000, 300, 50, 4}, {1000, 300, 0, 4},
               {5000, 3000, 300, 2}, {57, 50, 24, 2}};
  for (const Case& c : cases) {
    Stretch s = Even(c.n, 100);
    std::vector<WindowPlan> ws = PlanWindows(s, false, Opt(c.w, c.o), 7, 1.0);
    ASSERT_EQ(ws.size(), c.windows) << c.n << " " << c.w << " " << c.o;
    ExpectTiling(s, ws);
    for (size_t i = 0; i < ws.size(); ++i) {
      EXPECT_EQ(ws[i].id, 7 + static_cast<int>(i));
      EXPECT_LE(ws[i].last - ws[i].first + 1, c.w);
      EXPECT_EQ(ws[i].selected, ws[i].last - ws[i].first + 1);
      EXPECT_EQ(ws[i].records, ws[i].selected);
      EXPECT_TRUE(ws[i].nextGap.empty());
      if (i > 0) {
        EXPECT_EQ(ws[i - 1].last - ws[i].first + 1, c.o) << "overlap of window " << i;
      }
    }
    EXPECT_EQ(ws.front().first, 0);
    EXPECT_EQ(ws.back().last, c.n - 1);
  }
}

// A header may give a chromosome the largest length there is, and SNPs may
// lie near it: the cores still tile the stretch, without overflow.
TEST(WindowPlan, CoresReachTheLargestPosition) {
  const long long top = std::numeric_limits<long long>::max();
  Stretch s = Even(1000, 100, top - 200000);
  s.to = top;
  std::vector<WindowPlan> ws = PlanWindows(s, false, Opt(300, 50), 1, 1.0);
  ASSERT_EQ(ws.size(), 4u);
  ExpectTiling(s, ws);
  EXPECT_EQ(ws.back().coreTo, top);
}

TEST(WindowPlan, GapsEndWindowsAndExcludedRegionsOnlyThroughTheirGap) {
  // 300 SNPs 100 bp apart, then a gap of 2 Mb, then 300 more, of which an
  // excluded region took SNPs 400 to 449 (as the reader leaves them out):
  // a stretch of 5.1 kb without SNPs from SNP 399 to the one after it.
  Stretch s = Even(300, 100);
  Stretch t = Even(300, 100, s.pos.back() + 2000000);
  for (size_t k = 0; k < t.pos.size(); ++k) {
    if (k >= 100 && k < 150) continue;
    const long long p = t.pos[k];
    s.pos.push_back(p);
    const unsigned char c[4] = {0, 1, 1, 0};
    s.calls.insert(s.calls.end(), c, c + 4);
    s.recordPos.push_back(p);
  }
  s.to = s.pos.back() + 10;
  s.breaks.push_back({t.pos[100], t.pos[149]});
  // --max-gap 200 kb: the 2-Mb gap ends a window, the mask does not.
  std::vector<WindowPlan> ws = PlanWindows(s, false, Opt(1000, 100, 200), 1, 1.0);
  ASSERT_EQ(ws.size(), 2u);
  ExpectTiling(s, ws);
  EXPECT_EQ(ws[0].last, 299);
  EXPECT_EQ(ws[0].nextGap, "c:" + std::to_string(s.pos[299] + 1) + "-" + std::to_string(s.pos[300] - 1));
  EXPECT_EQ(ws[1].first, 300);
  EXPECT_EQ(ws[1].last, 549);
  EXPECT_TRUE(ws[1].nextGap.empty());
  // --max-gap 5 kb: the 5.1 kb the mask leaves without SNPs end one too.
  ws = PlanWindows(s, false, Opt(1000, 100, 5), 1, 1.0);
  ASSERT_EQ(ws.size(), 3u);
  ExpectTiling(s, ws);
  EXPECT_EQ(ws[1].last, 399);
  EXPECT_EQ(ws[1].nextGap, "c:" + std::to_string(s.pos[399] + 1) + "-" + std::to_string(s.pos[400] - 1));
  EXPECT_EQ(ws[2].first, 400);
  // A gap shorter than --max-gap does not end a window.
  EXPECT_EQ(PlanWindows(s, false, Opt(1000, 100, 3000), 1, 1.0).size(), 1u);
}

TEST(WindowPlan, WindowsCountTheSnpsThatPassTheThreshold) {
  // Every third SNP is a singleton among 8 haplotypes: -F 0.15 drops it
  // (trunc(0.15 * 2 * 8) = 2 copies; a haplotype character counts twice),
  // so windows of 100 selected SNPs span 150 kept ones. As genotypes of 4
  // individuals the threshold is 1 copy and the singleton heterozygote has
  // one: dropped as well.
  Stretch s;
  s.chrom = "c";
  s.numSample = 4;
  s.ploidy = {2, 2, 2, 2};
  for (int k = 0; k < 600; ++k) {
    s.pos.push_back(1 + k * 10);
    const bool single = k % 3 == 2;
    for (int h = 0; h < 8; ++h) s.calls.push_back(single ? (h == 0) : (h % 2));
  }
  s.to = 10000;
  for (bool genotypes : {false, true}) {
    std::vector<char> sel = SelectedSnps(s, genotypes, 0.15);
    int n = 0;
    for (size_t k = 0; k < sel.size(); ++k) {
      n += sel[k];
      EXPECT_EQ(sel[k] != 0, k % 3 != 2) << k;
    }
    EXPECT_EQ(n, 400);
  }
  EXPECT_EQ(SelectedSnps(s, false, 0.1)[2], 1);  // 2 copies > trunc(1.6)
  ScanOptions o = Opt(100, 10);
  o.run.maf = 0.15;
  std::vector<WindowPlan> ws = PlanWindows(s, false, o, 1, 1.0);
  ExpectTiling(s, ws, 0.15);
  for (const WindowPlan& w : ws) EXPECT_LE(w.selected, 100);
  EXPECT_EQ(ws.size(), 5u);
}

}  // namespace qz
