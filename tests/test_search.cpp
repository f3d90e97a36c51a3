// Step searches, the exchange sort, the hot-region state and the candidate
// operations.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>

#include "mixliktool.h"
#include "regionsearch.h"
#include "readfile.h"
#include "region.h"
#include "truncliktool.h"
#include "vectool.h"
#include "testutil.h"

namespace {

// A score function that records the indices it was asked for.
struct Scripted {
  std::vector<double> score;
  std::vector<int> tried;
  std::function<double(int)> Fn() {
    return [this](int x) {
      tried.push_back(x);
      return score[x];
    };
  }
};

using Region = TestRegion;

OptSr& OptSrDefaults() {
  static OptSr opt{5, 130, 4, 4.0, 1.0, 0.5};
  return opt;
}

std::vector<double> Spaced(int n, double step) {
  std::vector<double> p;
  for (int i = 0; i < n; ++i) p.push_back(i * step);
  return p;
}

}  // namespace

TEST(StepSearch, OutwardTrialsTiesAndEnds) {
  Scripted s;
  // Rising to c0 + 2 = 12, falling beyond on both sides.
  for (int x = 0; x < 40; ++x) s.score.push_back(-std::abs(x - 12.0));
  EXPECT_EQ(OutwardSearch(10, 40, 5, s.Fn()), 12);
  EXPECT_EQ(s.tried.size(), 15u);  // the centre and 14 trials, distances 1 to 7
  EXPECT_EQ(s.tried.back(), 17);
  // Equal maxima at c0 - 3 and c0 + 3: the lower one, visited first.
  Scripted t;
  t.score.assign(40, 0.0);
  t.score[7] = t.score[13] = 1.0;
  EXPECT_EQ(OutwardSearch(10, 40, 5, t.Fn()), 7);
  // Centre 0: lower indices are skipped, five upward distances without gain.
  Scripted u;
  u.score.assign(40, -1.0);
  u.score[0] = 0.0;
  EXPECT_EQ(OutwardSearch(0, 40, 5, u.Fn()), 0);
  EXPECT_EQ(u.tried, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // A single trial rate.
  Scripted one;
  one.score = {3.0};
  EXPECT_EQ(OutwardSearch(0, 1, 5, one.Fn()), 0);
  EXPECT_EQ(one.tried.size(), 1u);
  // NaN never replaces the best.
  Scripted nan;
  nan.score.assign(10, std::nan(""));
  nan.score[4] = -1.0;
  EXPECT_EQ(OutwardSearch(4, 10, 5, nan.Fn()), 4);
}

// The look-ahead of the outward search tells every trial it then scores,
// before the score, once, and only trials it does score; the choice is the
// one made without it. Scores with many ties and gains (failure counts
// reset) at every centre, near both ends, for several failure limits.
TEST(StepSearch, OutwardLookAheadTellsExactlyTheTrialsItScores) {
  struct Case {
    int numTrial, maxFail;
  };
  const Case cases[] = {{40, 5}, {40, 1}, {40, 0}, {9, 5}, {1, 5}, {2, 3}};
  unsigned seed = 7;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % 7);
  };
  int resets = 0;
  for (const Case& k : cases) {
    for (int rep = 0; rep < 20; ++rep) {
      std::vector<double> score(static_cast<size_t>(k.numTrial));
      for (double& v : score) v = next();
      for (int c0 = 0; c0 < k.numTrial; ++c0) {
        const std::string at = std::to_string(k.numTrial) + " trials, maxFail " +
                               std::to_string(k.maxFail) + ", centre " + std::to_string(c0) +
                               ", set " + std::to_string(rep);
        Scripted plain, looked;
        plain.score = looked.score = score;
        std::vector<int> told(static_cast<size_t>(k.numTrial), 0);
        int calls = 0;
        auto fn = looked.Fn();
        const int chosen = OutwardSearch(
            c0, k.numTrial, k.maxFail,
            [&](int x) {
              EXPECT_EQ(told[static_cast<size_t>(x)], 1) << at << ": trial " << x << " not told first";
              return fn(x);
            },
            nullptr,
            [&](const std::vector<int>& trials) {
              ++calls;
              for (int x : trials) {
                ASSERT_TRUE(x >= 0 && x < k.numTrial) << at;
                EXPECT_EQ(++told[static_cast<size_t>(x)], 1) << at << ": trial " << x << " told twice";
              }
            });
        EXPECT_EQ(chosen, OutwardSearch(c0, k.numTrial, k.maxFail, plain.Fn())) << at;
        EXPECT_EQ(looked.tried, plain.tried) << at;
        int toldCount = 0;
        for (int t : told) toldCount += t;
        EXPECT_EQ(toldCount, static_cast<int>(looked.tried.size())) << at << ": a trial told, not scored";
        if (calls > 1) ++resets;
      }
    }
  }
  EXPECT_GT(resets, 0);  // gains past the first distances told more later
}

TEST(StepSearch, UpwardTrials) {
  Scripted s;
  for (int x = 0; x < 40; ++x) s.score.push_back(-std::abs(x - 13.0));
  EXPECT_EQ(UpwardSearch(10, 40, 5, s.Fn()), 13);
  EXPECT_EQ(s.tried, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18}));
  Scripted flat;
  flat.score.assign(40, 2.0);
  EXPECT_EQ(UpwardSearch(10, 40, 5, flat.Fn()), 10);
  EXPECT_EQ(flat.tried.size(), 6u);
  Scripted top;
  top.score.assign(40, 0.0);
  EXPECT_EQ(UpwardSearch(39, 40, 5, top.Fn()), 39);
  EXPECT_EQ(top.tried.size(), 1u);
  Scripted tie;
  tie.score.assign(40, 0.0);
  tie.score[12] = tie.score[14] = 1.0;
  EXPECT_EQ(UpwardSearch(10, 40, 5, tie.Fn()), 12);
}

TEST(ExchangeSort, OrderAmongEqualValues) {
  int v1[] = {5, 7, 7, 3}, o1[4];
  BubbleSortInd(o1, v1, 4);
  EXPECT_EQ(std::vector<int>(v1, v1 + 4), (std::vector<int>{3, 5, 7, 7}));
  EXPECT_EQ(std::vector<int>(o1, o1 + 4), (std::vector<int>{3, 0, 2, 1}));
  int v2[] = {2, 2, 1}, o2[3];
  BubbleSortInd(o2, v2, 3);
  EXPECT_EQ(std::vector<int>(o2, o2 + 3), (std::vector<int>{2, 1, 0}));
  // Long arrays with many equal values (and the extremes of int) end as the
  // exchanges made one position at a time leave them.
  unsigned seed = 3;
  for (int n : {0, 1, 5, 7, 8, 9, 63, 200, 3001}) {
    for (int range : {1, 3, 50, 0}) {
      std::vector<int> values(static_cast<size_t>(n));
      for (int& v : values) {
        seed = seed * 1103515245u + 12345u;
        v = range > 0 ? static_cast<int>((seed >> 16) % range)
                      : ((seed >> 16) % 3 == 0 ? INT_MIN : (seed >> 16) % 3 == 1 ? INT_MAX : 0);
      }
      std::vector<int> plain = values, plainOrder(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) plainOrder[i] = i;
      for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j)
          if (plain[j] < plain[i]) {
            std::swap(plain[i], plain[j]);
            std::swap(plainOrder[i], plainOrder[j]);
          }
      std::vector<int> order(static_cast<size_t>(n));
      BubbleSortInd(order.data(), values.data(), n);
      EXPECT_EQ(values, plain) << n << " values below " << range;
      EXPECT_EQ(order, plainOrder) << n << " values below " << range;
    }
  }
}

TEST(HotRegion, AvailabilityAndAcceptance) {
  Region r(Spaced(39, 0.1));  // 0 .. 3.8: 20 grid points, 19 blocks
  ASSERT_EQ(r.grid.numGrid, 20);
  HotReg h;
  AllocHotReg(h, 20);
  h.rateInd.assign(19, 3);
  NewHot a{1, 30.0, {10, 14}, 3, 9, 0, 0, 0};
  UpdateHr(h, a, 0);
  EXPECT_EQ(h.numHot, 1);
  for (int b = 0; b < 19; ++b) {
    bool in = b >= 10 && b < 14;
    EXPECT_EQ(h.hotTag[b], in ? 1 : 0);
    EXPECT_EQ(h.freeTag[b], b >= 9 && b <= 14 ? 1 : 0) << b;
    EXPECT_EQ(h.rateInd[b], in ? 9 : 3);
  }
  EXPECT_EQ(HotAvailable({5, 9}, h, r.grid, r.snp), 1);
  EXPECT_EQ(HotAvailable({6, 10}, h, r.grid, r.snp), 0);
  EXPECT_EQ(HotAvailable({15, 20}, h, r.grid, r.snp), 0);
  EXPECT_EQ(HotAvailable({15, 19}, h, r.grid, r.snp), 1);
  // A second hotspot changes the background, not the first one's rate.
  NewHot b{1, 28.0, {15, 19}, 4, 12, 0, 0, 0};
  UpdateHr(h, b, 1);
  EXPECT_EQ(h.hotTag[16], 2);
  EXPECT_EQ(h.rateInd[11], 9);
  for (int b = 0; b < 10; ++b) EXPECT_EQ(h.rateInd[b], 4) << b;
  EXPECT_EQ(h.freeTag[14], 1);
  EXPECT_EQ(h.bkRateInd[1], 4);
  // The ends of the grid: [0, 4] frees nothing to the left.
  HotReg e;
  AllocHotReg(e, 20);
  NewHot first{1, 30.0, {0, 4}, 3, 9, 0, 0, 0};
  UpdateHr(e, first, 0);
  EXPECT_EQ(e.freeTag[4], 1);
  EXPECT_EQ(e.freeTag[5], 0);
  // The end grid point may lie at most 0.0005 past the last SNP.
  Region near({0.0, 0.5, 0.9996});
  HotReg n;
  AllocHotReg(n, near.grid.numGrid);
  EXPECT_EQ(HotAvailable({1, 5}, n, near.grid, near.snp), 1);
  Region far({0.0, 0.5, 0.9994});
  AllocHotReg(n, far.grid.numGrid);
  EXPECT_EQ(HotAvailable({1, 5}, n, far.grid, far.snp), 0);
}

TEST(Candidates, ListIndicesAndSnpIntervals) {
  Region r(Spaced(39, 0.1));
  std::vector<NewHot> c(NumCandidates(r.grid.numGrid, r.win));
  ASSERT_EQ(c.size(), 171u);
  OptSr opt;
  IniPossiHot(c.data(), r.loci, r.win, r.grid, opt);
  EXPECT_EQ(c[0].inter.start, 0);
  EXPECT_EQ(c[0].inter.end, 12);
  EXPECT_EQ(c[8].inter.end, 4);
  EXPECT_EQ(c[9].inter.start, 1);
  EXPECT_EQ(c[9].inter.end, 13);
  EXPECT_EQ(c[0].dLik, 0.0);
  EXPECT_EQ(c[0].snpStart, 0);
  EXPECT_EQ(c[0].snpEnd, 24);  // grid point 2.4 lies on SNP 24
  // Grid points 0.0003 and 0.0007 below a SNP.
  Region q({0.0, 0.2003, 0.4007, 0.6, 0.8, 1.0});
  EXPECT_EQ(LocGridSNP(1, q.loci, q.grid), 1);
  EXPECT_EQ(LocGridSNP(2, q.loci, q.grid), 1);
  EXPECT_EQ(LocGridSNP(5, q.loci, q.grid), 4);
}

TEST(Candidates, EdgeCorrectionCopyAndChoice) {
  Region r(Spaced(39, 0.1));
  // Two SNPs left of the end grid point 0.2 (0.0 and 0.1): divided by edgeWt[1].
  NewHot c{1, 10.0, {0, 1}, 0, 0, 0, 0, 0};
  EdgeCor(c, r.grid, r.snp, r.win);
  EXPECT_DOUBLE_EQ(c.dLik, 10.0 / r.win.edgeWt[1]);
  NewHot mid{1, 10.0, {5, 9}, 0, 0, 0, 0, 0};
  EdgeCor(mid, r.grid, r.snp, r.win);
  EXPECT_EQ(mid.dLik, 10.0);
  // Start grid point on the last SNP: no SNP to its right counts as one.
  NewHot end{1, 10.0, {19, 19}, 0, 0, 0, 0, 0};
  EdgeCor(end, r.grid, r.snp, r.win);
  EXPECT_DOUBLE_EQ(end.dLik, 10.0 / r.win.edgeWt[0]);
  EXPECT_NEAR(r.win.edgeWt[0], 0.5831, 1e-4);
  // Six SNPs left of the end grid point 0.6: the last factor; eight, none.
  NewHot six{1, 10.0, {0, 3}, 0, 0, 0, 0, 0};
  EdgeCor(six, r.grid, r.snp, r.win);
  EXPECT_DOUBLE_EQ(six.dLik, 10.0 / r.win.edgeWt[5]);
  NewHot eight{1, 10.0, {0, 4}, 0, 0, 0, 0, 0};
  EdgeCor(eight, r.grid, r.snp, r.win);
  EXPECT_EQ(eight.dLik, 10.0);

  RateSearch rates;
  rates.numTrial = 10;
  for (int i = 0; i < 10; ++i) rates.trialRate.push_back(i + 1.0);
  NewHot src{1, 7.5, {2, 8}, 1, 6, 3, 3, 0};  // 6 blocks at rate 7 over 2
  NewHot dst{1, 0.0, {2, 6}, 0, 0, 3, 3, 0};  // 4 blocks
  CopyNewHot(dst, src, rates);
  EXPECT_EQ(dst.dLik, 7.5);
  EXPECT_EQ(dst.bkRateInd, 1);
  EXPECT_EQ(dst.hotRateInd, 9);  // (6 * 7 - 2 * 2) / 4 = 9.5: index 9 (rate 10)
  src.hotRateInd = 9;
  CopyNewHot(dst, src, rates);
  EXPECT_EQ(dst.hotRateInd, 9);  // 14 is past every rate: the last index
  // A candidate as long as its source takes the source's rate itself.
  src.hotRateInd = 6;
  NewHot same{1, 0.0, {3, 9}, 0, 0, 3, 3, 0};
  CopyNewHot(same, src, rates);
  EXPECT_EQ(same.hotRateInd, 6);

  // Length bonus: 8 blocks at 30.0, then 10 blocks at 29.95 displace it,
  // then 8 blocks at 30.0 do not.
  HotReg h;
  AllocHotReg(h, 2);
  WinWeight w = r.win;
  w.maxHotLen = 4;
  w.minHotLen = 4;
  std::vector<NewHot> list(1);
  list[0] = {0, 50.0, {0, 4}, 0, 0, 0, 0, 0};
  EXPECT_EQ(MaxdLikInd(h, list.data(), w), -1);
  AllocHotReg(h, 4);
  list = {{1, 30.0, {0, 8}, 0, 0, 0, 0, 0},
          {1, 29.95, {0, 10}, 0, 0, 0, 0, 0},
          {1, 30.0, {1, 9}, 0, 0, 0, 0, 0}};
  EXPECT_EQ(MaxdLikInd(h, list.data(), w), 1);
  list[0].dLik = 0.0;
  list[1].avail = 0;
  list[2].dLik = 0.0;
  EXPECT_EQ(MaxdLikInd(h, list.data(), w), -1);
}

// The end of an iteration: a gain at the threshold is accepted, one below it
// rejected; the first iteration's choice is kept; the cap ends the search.
TEST(SearchLoop, AcceptanceAtTheThresholdAndTheCap) {
  Region r(Spaced(39, 0.1));
  WinWeight w = r.win;
  w.maxHotLen = 4;
  w.minHotLen = 4;
  w.llrThrd = 26.0;
  struct Case {
    double gain;
    int iter;
    bool accepted, goOn;
  } cases[] = {{26.0, 0, true, true}, {25.999999, 0, false, false}, {30.0, 98, true, true},
               {30.0, 99, true, false}};
  for (const Case& c : cases) {
    HotReg h;
    AllocHotReg(h, r.grid.numGrid);
    std::vector<NewHot> cands(NumCandidates(r.grid.numGrid, w));
    IniPossiHot(cands.data(), r.loci, w, r.grid, OptSrDefaults());
    cands[3].avail = 1;
    cands[3].dLik = c.gain;
    std::ostringstream out;
    SearchOutcome outcome;
    int iter = c.iter;
    EXPECT_EQ(CloseIteration(h, cands.data(), r.grid, w, iter, out, outcome), c.goOn) << c.gain;
    EXPECT_EQ(h.numHot, c.accepted ? 1 : 0) << c.gain;
    EXPECT_NE(out.str().find(c.accepted ? "has been accepted" : "has been rejected"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(outcome.haveFirstBest, c.iter == 0);
    if (c.iter == 0) {
      EXPECT_EQ(outcome.firstBest.dLik, c.gain);
    }
  }
}

// The search loop with a scripted fitter: which candidates it fits, which
// it copies and from where, the refit rule, and when it tells the fitter
// that the state changed.
TEST(SearchLoop, FitsCopiesAndRefitsWithAScriptedFitter) {
  // Twelve SNPs about 3.3 kb apart: many candidates lie inside one interval.
  const DataFiles d = MakeLdData(10, 12, 40.0, {20.0}, 0.0, false, 8);
  const LikTable table = MakeLdTable(10, 26, 60.0);
  std::ostringstream sink;
  Console con{&sink, &sink, "test"};
  Sequ raw, sel;
  Loci rawLoci, loci;
  ParseDataFiles(d, raw, rawLoci);
  std::vector<int> site;
  ASSERT_TRUE(SelectSnps(raw, rawLoci, -1.0, sel, loci, site, con));
  RunOptions run;
  OptSr opt;
  RateSearch rates;
  WinWeight win;
  BootPara boot;
  IniSettings(run, opt, rates, win, boot);
  DataLikMatrix m;
  m.numSnp = loci.numSnp;
  m.numRate = table.numRate;
  m.pairRow.assign(static_cast<size_t>(m.numSnp) * (m.numSnp - 1) / 2, 0);
  m.curveSrc = table.configLik.data();
  GridRate grid;
  SNPRate snp;
  HotReg hot;
  IniSearch(grid, snp, hot, loci, win, sink);

  // The script: every fitted candidate gains 1 + start / 97 at background
  // 2 and rate 20 + its length, but the first one starting at block 30
  // gains 40 in the first iteration; refits (iteration 1 on) gain half.
  std::vector<int> fits(NumCandidates(grid.numGrid, win), 0);
  int changes = 0, iteration = 0;
  SearchFitter f;
  f.wholeRegionRate = [] { return 150; };
  f.stateBkRate = [](const HotReg&) { return 3; };
  f.stateChanged = [&](const HotReg&) { ++changes; };
  f.fit = [&](NewHot& c, const HotReg&) {
    const int k = c.inter.start * (win.maxHotLen - win.minHotLen + 1) +
                  (win.maxHotLen - (c.inter.end - c.inter.start));
    ++fits[k];
    c.bkRateInd = 2;
    c.hotRateInd = 20 + c.inter.end - c.inter.start;
    c.dLik = k == 30 * 9 && iteration == 0 ? 40.0 : 1.0 + c.inter.start / 97.0;
    if (iteration > 0) c.dLik /= 2;
  };
  // Count the iterations from the transcript the loop writes.
  struct Counter : std::stringbuf {
    int& iteration;
    explicit Counter(int& it) : iteration(it) {}
    int sync() override {
      if (str().find("ITERATION 1.") != std::string::npos) iteration = 1;
      return 0;
    }
  } counter(iteration);
  std::ostream out(&counter);
  SearchOutcome outcome;
  MixHot(rates, loci, m, table, win, hot, opt, grid, snp, f, out, outcome);

  EXPECT_EQ(outcome.wholeRateInd, 150);
  EXPECT_EQ(changes, 3);  // set-up, background fitted, one acceptance
  ASSERT_EQ(hot.numHot, 1);
  EXPECT_EQ(hot.hotInter[0].start, 30);
  EXPECT_EQ(outcome.numIteration, 2);
  std::vector<NewHot> cands(fits.size());
  IniPossiHot(cands.data(), loci, win, grid, opt);
  const double refit = win.refitFrac * win.llrThrd;
  int inside = 0, twice = 0;
  for (size_t k = 0; k < cands.size(); ++k) {
    const NewHot& c = cands[k];
    if (c.snpStart < 0 || grid.gridPos[c.inter.end] > loci.pos[loci.numSnp - 1] + kPosEps) {
      EXPECT_EQ(fits[k], 0) << k;
      continue;
    }
    if (c.snpSpan == 0) {
      ++inside;
      EXPECT_EQ(fits[k], 0) << "inside one interval: copied, never fitted " << k;
      continue;
    }
    // Fitted in the first iteration; again in the second only when still
    // available after the acceptance and its first gain passed the refit
    // share of the threshold.
    const bool refitted =
        HotAvailable(c.inter, hot, grid, snp) == 1 && 1.0 + c.inter.start / 97.0 > refit;
    EXPECT_EQ(fits[k], refitted ? 2 : 1) << k;
    twice += refitted;
  }
  EXPECT_GT(twice, 20);
  EXPECT_GT(inside, 20);
}
