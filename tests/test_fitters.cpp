// The caches of the fast fitter, each on its own, against the straightforward
// fits: for every candidate of several search states, the same background
// rate, the same hotspot rate and the same gain (to the rounding of a
// different summation order), and so the same choice of the best candidate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "bkcache.h"
#include "fastcurves.h"
#include "fastsearch.h"
#include "mixliktool.h"
#include "regionsearch.h"
#include "readfile.h"
#include "region.h"
#include "regliktool.h"
#include "singlelik.h"
#include "testutil.h"
#include "wincache.h"
#include "workpool.h"

namespace {

// A selected data set with its pair curves, its grid and a search state set
// up by the straightforward fitter.
struct SearchCase {
  LikTable table;
  Sequ sel;
  Loci loci;
  DataLikMatrix m;
  OptSr opt;
  RateSearch rates;
  WinWeight win;
  BootPara boot;
  GridRate grid;
  SNPRate snp;
  HotReg hot;
  std::ostringstream sink;
  Console con{&sink, &sink, "test"};

  SearchCase(const DataFiles& d, int n, int winLen, double llrThrd = 26.0)
      : table(MakeLdTable(n, 26, 60.0)) {
    RunOptions run;
    run.winLen = winLen;
    run.llrThrd = llrThrd;
    IniSettings(run, opt, rates, win, boot);
    Sequ raw;
    Loci rawLoci;
    ParseDataFiles(d, raw, rawLoci);
    std::vector<int> site;
    EXPECT_TRUE(SelectSnps(raw, rawLoci, 0.05, sel, loci, site, con));
    const bool diploid = sel.ploidy == 2;
    const int nInd = diploid ? n / 2 : n;
    m.numSnp = sel.numSnp;
    m.numRate = table.numRate;
    m.pairRow.assign(static_cast<size_t>(sel.numSnp) * (sel.numSnp - 1) / 2, 0);
    std::vector<double> lnfac(n + 2);
    GetLnfac(lnfac.data(), n + 2);
    std::vector<int> sample(sel.numSeq);
    for (int i = 0; i < sel.numSeq; ++i) sample[i] = i;
    EXPECT_TRUE(FillPairCurves(m, sel, loci, table, sample.data(), nInd, lnfac.data(), "s", con));
    IniSearch(grid, snp, hot, loci, win, sink);
    SearchFitter plain = Plain();
    SearchOutcome outcome;
    MixIniHotReg(hot, grid, snp, rates, loci, m, table, opt, plain, sink, outcome);
  }

  SearchFitter Plain() { return MakePlainFitter(rates, loci, m, table, win, opt, grid, snp); }
};

// Every candidate of the state fitted both ways; returns the number
// compared. Leaves the straightforward fits in cands.
int CompareEveryCandidate(SearchCase& c, std::vector<NewHot>& cands, const std::string& label) {
  const SearchRefs ref{c.rates, c.m, c.table, c.win, c.opt, c.grid, c.snp};
  BackgroundSums bk(ref);
  WindowTerms terms(ref);
  bk.SetState(c.hot);
  terms.SetState(c.hot);
  EXPECT_EQ(bk.StateBkRate(), MixMaxBkRate(c.hot, c.grid, c.snp, c.rates, c.m, c.table, c.opt,
                                           c.win))
      << label;
  std::vector<NewHot> fast = cands;
  HotReg work;
  int compared = 0;
  for (size_t i = 0; i < cands.size(); ++i) {
    NewHot& ref = cands[i];
    NewHot& cand = fast[i];
    ref.avail = cand.avail = HotAvailable(ref.inter, c.hot, c.grid, c.snp);
    if (ref.avail == 0 || ref.snpSpan == 0) continue;
    RefreshWorkCopy(work, c.hot);
    AddOneHot(ref, work, c.grid, c.snp, c.rates, c.m, c.table, c.opt, c.win);
    int firstBk = -1;
    cand.bkRateInd = bk.CandBkRate(cand.inter.start, cand.inter.end, firstBk);
    cand.hotRateInd = terms.CandHotRate(cand, cand.bkRateInd, firstBk >= 0, cand.dLik);
    EdgeCor(cand, c.grid, c.snp, c.win);
    const std::string at = label + ", candidate [" + std::to_string(ref.inter.start) + ", " +
                           std::to_string(ref.inter.end) + "]";
    EXPECT_EQ(cand.bkRateInd, ref.bkRateInd) << at;
    EXPECT_EQ(cand.hotRateInd, ref.hotRateInd) << at;
    EXPECT_NEAR(cand.dLik, ref.dLik, 1e-9 * (1.0 + std::fabs(ref.dLik))) << at;
    ++compared;
  }
  EXPECT_EQ(MaxdLikInd(c.hot, fast.data(), c.win), MaxdLikInd(c.hot, cands.data(), c.win))
      << label;
  return compared;
}

// The samples of the tests that compare a fast path with the straightforward
// one over pairs and over a whole region: haplotypes, and genotypes with
// missing characters; pairSnps and regionSnps the SNPs each test simulates.
struct SampleKind {
  const char* name;
  int numSeq, n;
  double missing;
  bool diploid;
  int pairSnps, regionSnps;
};
const SampleKind kSampleKinds[] = {
    {"haplotypes", 16, 16, 0.0, false, 120, 400},
    {"genotypes with missing characters", 20, 20, 0.03, true, 100, 300},
};

}  // namespace

TEST(Fitters, CachesFitEveryCandidateAsTheStraightforwardFit) {
  struct Data {
    const char* name;
    int numSeq, n, numSnp, winLen;
    double length, missing;
    bool diploid;
    std::vector<double> hot;
  };
  const Data sets[] = {
      {"haplotypes", 16, 16, 45, 7, 9.0, 0.0, false, {3.1, 6.2}},
      {"genotypes with missing characters", 20, 20, 40, 3, 8.0, 0.03, true, {4.0}},
      {"a window longer than the region", 12, 12, 30, 40, 7.0, 0.02, false, {2.5, 5.0}},
  };
  for (const Data& d : sets) {
    SearchCase c(MakeLdData(d.numSeq, d.numSnp, d.length, d.hot, d.missing, d.diploid, 31),
                 d.n, d.winLen);
    std::vector<NewHot> cands(NumCandidates(c.grid.numGrid, c.win));
    IniPossiHot(cands.data(), c.loci, c.win, c.grid, c.opt);
    // The set-up's state, then the states after two acceptances, each of the
    // best candidate as the straightforward fit chooses it.
    for (int step = 0; step < 3; ++step) {
      const std::string label = std::string(d.name) + ", state " + std::to_string(step);
      EXPECT_GT(CompareEveryCandidate(c, cands, label), 0) << label;
      const int best = MaxdLikInd(c.hot, cands.data(), c.win);
      if (step == 2 || best < 0) break;
      UpdateHr(c.hot, cands[best], step);
    }
    // A state whose only background blocks are the first six free ones: the candidates
    // that cover them all leave no background, and the centre of their fits
    // comes from block 0.
    const int numBlock = c.grid.numGrid - 1;
    int s = 0;
    auto freeRun = [&](int from) {
      for (int b = from; b < from + 6; ++b)
        if (b >= numBlock || c.hot.freeTag[b] != 0) return false;
      return true;
    };
    while (s + 6 < numBlock && !freeRun(s)) ++s;
    ASSERT_TRUE(freeRun(s)) << d.name;
    for (int b = 0; b < numBlock; ++b) c.hot.bkTag[b] = b >= s && b < s + 6 ? 0 : 1;
    EXPECT_GT(CompareEveryCandidate(c, cands, std::string(d.name) + ", almost no background"), 0);
  }
}

// Both fitters driven by the one search loop make the same choices.
TEST(Fitters, SearchLoopMakesTheSameChoicesWithEitherFitter) {
  for (int winLen : {1, 7}) {
    SearchCase c(MakeLdData(14, 50, 10.0, {2.0, 5.5, 8.0}, 0.0, false, 5), 14, winLen, 2.0);
    RegionResult results[2];
    std::string transcripts[2];
    for (int fast = 0; fast < 2; ++fast) {
      GridRate grid;
      SNPRate snp;
      HotReg hot;
      std::ostringstream out;
      IniSearch(grid, snp, hot, c.loci, c.win, out);
      SearchFitter f = fast ? MakeFastFitter(c.rates, c.loci, c.m, c.table, c.win, c.opt, grid, snp)
                            : MakePlainFitter(c.rates, c.loci, c.m, c.table, c.win, c.opt, grid,
                                              snp);
      SearchOutcome outcome;
      MixHot(c.rates, c.loci, c.m, c.table, c.win, hot, c.opt, grid, snp, f, out, outcome);
      results[fast].selected = c.loci;
      CollectResult(hot, grid, c.loci, c.rates, c.win, outcome, results[fast]);
      transcripts[fast] = out.str();
    }
    EXPECT_EQ(transcripts[0], transcripts[1]) << winLen;
    EXPECT_EQ(FormatRes(results[0]), FormatRes(results[1])) << winLen;
    EXPECT_EQ(results[0].wholeRateInd, results[1].wholeRateInd);
    EXPECT_GE(results[0].hotspots.size(), 1u) << winLen;
  }
}

// Caches kept from one search state to the next (as the search keeps them:
// the fits of candidates whose inputs did not change are returned as they
// were) fit every candidate exactly as caches made for the state alone.
TEST(Fitters, CachesKeptAcrossStatesFitAsFreshOnes) {
  for (int winLen : {3, 7}) {
    SearchCase c(MakeLdData(16, 60, 12.0, {2.5, 6.0, 9.5}, 0.0, false, 17), 16, winLen, 2.0);
    std::vector<NewHot> cands(NumCandidates(c.grid.numGrid, c.win));
    IniPossiHot(cands.data(), c.loci, c.win, c.grid, c.opt);
    const SearchRefs ref{c.rates, c.m, c.table, c.win, c.opt, c.grid, c.snp};
    BackgroundSums keptBk(ref);
    keptBk.KeepFits(c.win.minHotLen, c.win.maxHotLen);
    WindowTerms keptTerms(ref);
    int accepted = 0;
    for (int step = 0; step < 4; ++step) {
      const std::string label = "W " + std::to_string(winLen) + ", state " + std::to_string(step);
      BackgroundSums bk(ref);
      WindowTerms terms(ref);
      bk.SetState(c.hot);
      terms.SetState(c.hot);
      keptBk.SetState(c.hot);
      keptTerms.SetState(c.hot);
      int fitted = 0;
      // Twice over: the second pass reads every fit back from the records.
      for (int pass = 0; pass < 2; ++pass) {
        for (NewHot& cand : cands) {
          if (HotAvailable(cand.inter, c.hot, c.grid, c.snp) == 0 || cand.snpSpan == 0) continue;
          NewHot fresh = cand, kept = cand;
          int firstBk = -1, keptFirst = -1;
          fresh.bkRateInd = bk.CandBkRate(cand.inter.start, cand.inter.end, firstBk);
          kept.bkRateInd = keptBk.CandBkRate(cand.inter.start, cand.inter.end, keptFirst);
          fresh.hotRateInd = terms.CandHotRate(fresh, fresh.bkRateInd, firstBk >= 0, fresh.dLik);
          kept.hotRateInd =
              keptTerms.CandHotRate(kept, kept.bkRateInd, keptFirst >= 0, kept.dLik);
          const std::string at = label + ", candidate [" + std::to_string(cand.inter.start) +
                                 ", " + std::to_string(cand.inter.end) + "]";
          EXPECT_EQ(kept.bkRateInd, fresh.bkRateInd) << at;
          EXPECT_EQ(keptFirst, firstBk) << at;
          EXPECT_EQ(kept.hotRateInd, fresh.hotRateInd) << at;
          EXPECT_EQ(kept.dLik, fresh.dLik) << at;  // to the bit
          EdgeCor(fresh, c.grid, c.snp, c.win);
          cand.avail = 1;
          cand.dLik = fresh.dLik;
          cand.bkRateInd = fresh.bkRateInd;
          cand.hotRateInd = fresh.hotRateInd;
          ++fitted;
        }
      }
      EXPECT_GT(fitted, 0) << label;
      const int best = MaxdLikInd(c.hot, cands.data(), c.win);
      if (best < 0) break;
      UpdateHr(c.hot, cands[best], step);
      ++accepted;
      for (NewHot& cand : cands) cand.avail = 0;
    }
    EXPECT_GE(accepted, 2) << winLen;
  }
}

// The hotspot fits read their long rows of pairs two at a time where they
// can, with the same rate and the same gain to the bit as reading every
// pair one at a time: windows of 12 and 20 pairs, the set-up's state and
// those after two acceptances, haplotypes and genotypes with missing calls.
TEST(Fitters, HotspotFitsReadingPairsTwoAtATimeEqualOneAtATime) {
  for (const SampleKind& d : kSampleKinds) {
    for (int winLen : {12, 20}) {
      SearchCase c(MakeLdData(d.numSeq, d.pairSnps, 24.0, {6.0, 15.0}, d.missing, d.diploid, 37), d.n,
                   winLen, 2.0);
      const SearchRefs ref{c.rates, c.m, c.table, c.win, c.opt, c.grid, c.snp};
      std::vector<NewHot> cands(NumCandidates(c.grid.numGrid, c.win));
      IniPossiHot(cands.data(), c.loci, c.win, c.grid, c.opt);
      for (int step = 0; step < 3; ++step) {
        const std::string label = std::string(d.name) + ", W " + std::to_string(winLen) +
                                  ", state " + std::to_string(step);
        BackgroundSums bk(ref);
        WindowTerms pairs(ref), single(ref);
        single.UseScalarReads(true);
        bk.SetState(c.hot);
        pairs.SetState(c.hot);
        single.SetState(c.hot);
        int compared = 0;
        for (NewHot& cand : cands) {
          cand.avail = HotAvailable(cand.inter, c.hot, c.grid, c.snp);
          if (cand.avail == 0 || cand.snpSpan == 0) continue;
          int firstBk = -1;
          cand.bkRateInd = bk.CandBkRate(cand.inter.start, cand.inter.end, firstBk);
          double gainPairs = 0.0, gainSingle = 0.0;
          const int a = pairs.CandHotRate(cand, cand.bkRateInd, firstBk >= 0, gainPairs);
          const int b = single.CandHotRate(cand, cand.bkRateInd, firstBk >= 0, gainSingle);
          const std::string at = label + ", candidate [" + std::to_string(cand.inter.start) +
                                 ", " + std::to_string(cand.inter.end) + "]";
          EXPECT_EQ(a, b) << at;
          EXPECT_EQ(std::memcmp(&gainPairs, &gainSingle, sizeof gainPairs), 0)
              << at << ": " << gainPairs << " against " << gainSingle;
          cand.hotRateInd = b;
          cand.dLik = gainSingle;
          EdgeCor(cand, c.grid, c.snp, c.win);
          ++compared;
        }
        EXPECT_GT(compared, 0) << label;
        const int best = MaxdLikInd(c.hot, cands.data(), c.win);
        if (best < 0) break;
        UpdateHr(c.hot, cands[best], step);
      }
    }
  }
}

// A candidate's background score adds the whole sums of the runs after it
// as the straightforward loop over every base segment adds them, to the
// bit: states of many background runs, some too short to hold two SNPs.
TEST(Fitters, BackgroundScoresAddTheRunsAfterACandidateAsTheStraightforwardLoop) {
  SearchCase c(MakeLdData(16, 200, 40.0, {10.0, 25.0}, 0.0, false, 13), 16, 7);
  const SearchRefs ref{c.rates, c.m, c.table, c.win, c.opt, c.grid, c.snp};
  const int numBlock = c.grid.numGrid - 1;
  for (int gap : {3, 7, 13}) {
    // Every gap-th block and, now and then, a run of one block left out.
    for (int b = 0; b < numBlock; ++b)
      c.hot.bkTag[b] = b % gap == gap / 2 || (b % 29 == 11 && b + 1 < numBlock) ? 1 : 0;
    BackgroundSums fast(ref), plain(ref);
    plain.UsePlainTail(true);
    fast.SetState(c.hot);
    plain.SetState(c.hot);
    long long compared = 0;
    for (int s = 0; s + c.win.minHotLen <= numBlock; s += 3) {
      for (int len = c.win.minHotLen; len <= c.win.maxHotLen && s + len <= numBlock; len += 4) {
        for (int x : {0, 60, 110, 199}) {
          const double a = fast.CandScore(s, s + len, x), b = plain.CandScore(s, s + len, x);
          EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
              << "gap " << gap << ", candidate [" << s << ", " << s + len << "], trial " << x
              << ": " << a << " against " << b;
          ++compared;
        }
      }
    }
    EXPECT_GT(compared, 100) << gap;
  }
}

// The whole-region likelihood of the fast fitter equals WholeRegLik's to
// the bit, with pairs past the last grid rate (and whole blocks of them)
// and without, with totals at and about the last grid rate, on table rows
// and on computed curves, alone and several trials in one pass, and falls
// back to WholeRegLik's loop for values with a negative entry.
TEST(Fitters, WholeRegionLikelihoodEqualsTheStraightforwardSumToTheBit) {
  for (const SampleKind& d : kSampleKinds) {
    SearchCase c(MakeLdData(d.numSeq, d.regionSnps, 40.0, {10.0, 25.0}, d.missing, d.diploid, 9),
                 d.n, 7);
    const int n = c.loci.numSnp;
    long long blocksAtTop = 0;
    const std::vector<double> rates{0.0, 0.05, 1.0, 5.0, 50.0, -1.0, 500.0};
    std::vector<std::vector<double>> all;
    std::vector<double> plains;
    for (double rate : rates) {
      std::vector<double> values(n - 1);
      for (int i = 0; i + 1 < n; ++i) values[i] = (c.loci.pos[i + 1] - c.loci.pos[i]) * std::fabs(rate);
      if (rate < 0) values[n / 2] = -0.5;  // a negative entry
      long long blocks = 0;
      const double fast = FastWholeRegLik(values.data(), c.m, c.table, &blocks);
      const double plain = WholeRegLik(values.data(), c.m, c.table);
      EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0)
          << d.name << ", rate " << rate << ": " << fast << " against " << plain;
      if (rate == 500.0) blocksAtTop = blocks;
      all.push_back(values);
      plains.push_back(plain);
    }
    EXPECT_GT(blocksAtTop, 0) << d.name;
    // Every rate at once, in one pass over the pairs: each trial's sum as
    // alone, the one with a negative entry among them.
    std::vector<const double*> at;
    for (const std::vector<double>& v : all) at.push_back(v.data());
    const std::vector<double> together = FastWholeRegLiks(at, c.m, c.table);
    ASSERT_EQ(together.size(), rates.size());
    for (size_t k = 0; k < rates.size(); ++k)
      EXPECT_EQ(std::memcmp(&together[k], &plains[k], sizeof(double)), 0)
          << d.name << ", rate " << rates[k] << " among the others: " << together[k] << " against "
          << plains[k];
    // Totals at the last grid rate and a unit in the last place either side
    // of it, where the pairs read two at a time give way to the reads with
    // the range checks.
    const double top = c.table.rateGrid[c.table.numRate - 1];
    const double below = std::nextafter(top, 0.0), above = std::nextafter(top, 2.0 * top);
    for (double v : {top, below, above, top / 2, std::nextafter(top / 2, 0.0), top / 3, top / 7}) {
      for (int alternate = 0; alternate < 2; ++alternate) {
        std::vector<double> values(n - 1, v);
        if (alternate) {
          for (int i = 0; i + 1 < n; i += 2) values[i] = v / 1000;
        }
        const double fast = FastWholeRegLik(values.data(), c.m, c.table);
        const double plain = WholeRegLik(values.data(), c.m, c.table);
        EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0)
            << d.name << ", every value " << v << (alternate ? " and v / 1000" : "") << ": " << fast
            << " against " << plain;
      }
    }
  }
}

// The whole-region rate of the fast fitter (its upward trials spared by a
// bound summed in blocks, its scores computed ahead on a pool) is the
// straightforward search's choice, with and without a pool, from centres
// below, at and above the best rate.
TEST(Fitters, WholeRegionRateIsTheStraightforwardChoiceOnAnyPool) {
  struct Data {
    const char* name;
    int numSeq, n, numSnp;
    double missing;
    bool diploid;
  };
  const Data sets[] = {
      {"haplotypes", 16, 16, 400, 0.0, false},
      {"genotypes with missing characters", 20, 20, 300, 0.03, true},
  };
  WorkPool one(1), four(4);
  for (const Data& d : sets) {
    SearchCase c(MakeLdData(d.numSeq, d.numSnp, 40.0, {10.0, 25.0}, d.missing, d.diploid, 9),
                 d.n, 7);
    const int numCurve = c.m.curveSrc == c.table.configLik.data()
                             ? c.table.numConfig
                             : static_cast<int>(c.m.pairLik.size() / c.table.numRate);
    const int start = c.opt.startRateInd;
    const int best = MixAverWholeRegRate(c.rates, c.loci, c.m, c.table, c.opt, c.win);
    std::vector<int> centres{0, best / 2, best, std::min(c.rates.numTrial - 1, best + 7), start,
                             c.rates.numTrial - 1};
    for (int c0 : centres) {
      c.opt.startRateInd = c0;
      const int plain = MixAverWholeRegRate(c.rates, c.loci, c.m, c.table, c.opt, c.win);
      for (WorkPool* pool : {static_cast<WorkPool*>(nullptr), &one, &four}) {
        EXPECT_EQ(FastAverWholeRegRate(c.rates, c.loci, c.m, c.table, c.opt, numCurve, pool), plain)
            << d.name << ", centre " << c0 << ", " << (pool ? pool->Threads() : 0) << " threads";
      }
    }
    c.opt.startRateInd = start;
  }
}

// The pair stage on a pool fills the pairs' rows and the store of computed
// curves exactly as on one thread (the same indices, the same values to the
// bit), and refuses a pair without a table row with the same message:
// haplotypes with missing characters, genotypes with and without them, and
// a sample that repeats entries.
TEST(Fitters, PairCurvesOnThreadsAreTheOneThreadCurves) {
  struct Data {
    const char* name;
    int numSeq, n, numSnp;
    double missing;
    bool diploid, repeat;
  };
  const Data sets[] = {
      {"haplotypes with missing characters", 20, 20, 90, 0.04, false, false},
      {"genotypes", 20, 20, 80, 0.0, true, false},
      {"genotypes with missing characters", 20, 20, 80, 0.03, true, false},
      {"haplotypes with missing characters drawn with repeats", 20, 20, 70, 0.02, false, true},
  };
  struct Filled {
    bool ok;
    std::vector<int> rows;
    std::vector<double> store;
    std::string message;
  };
  auto fill = [](const Sequ& sel, const Loci& loci, const LikTable& table,
                 const std::vector<int>& sample, int nInd, int threads) {
    DataLikMatrix m;
    m.numSnp = sel.numSnp;
    m.numRate = table.numRate;
    m.pairRow.assign(static_cast<size_t>(sel.numSnp) * (sel.numSnp - 1) / 2, 0);
    std::vector<double> lnfac(table.numHap + 2);
    GetLnfac(lnfac.data(), table.numHap + 2);
    std::ostringstream sink;
    Console con{&sink, &sink, "test"};
    WorkPool pool(threads);
    Filled f;
    f.ok = FillPairCurves(m, sel, loci, table, sample.data(), nInd, lnfac.data(), "s", con,
                          threads > 1 ? &pool : nullptr);
    f.rows.assign(m.pairRow.begin(), m.pairRow.end());
    f.store.assign(m.pairLik.begin(), m.pairLik.end());
    f.message = sink.str();
    if (f.ok) {
      EXPECT_EQ(m.curveSrc, m.pairLik.empty() ? table.configLik.data() : m.pairLik.data());
    }
    return f;
  };
  auto same = [](const Filled& a, const Filled& b, const std::string& label) {
    EXPECT_EQ(a.ok, b.ok) << label;
    EXPECT_EQ(a.message, b.message) << label;
    if (!a.ok) return;
    EXPECT_EQ(a.rows, b.rows) << label;
    ASSERT_EQ(a.store.size(), b.store.size()) << label;
    EXPECT_EQ(std::memcmp(a.store.data(), b.store.data(), a.store.size() * sizeof(double)), 0)
        << label;
  };
  for (const Data& d : sets) {
    SearchCase c(MakeLdData(d.numSeq, d.numSnp, 20.0, {5.0, 12.0}, d.missing, d.diploid, 23),
                 d.n, 7);
    const int nInd = d.diploid ? d.n / 2 : d.n;
    std::vector<int> sample(c.sel.numSeq);
    for (int e = 0; e < c.sel.numSeq; ++e) sample[e] = d.repeat ? (e * 7) % (c.sel.numSeq - 3) : e;
    const Filled one = fill(c.sel, c.loci, c.table, sample, nInd, 1);
    ASSERT_TRUE(one.ok) << d.name << ": " << one.message;
    EXPECT_FALSE(one.store.empty()) << d.name;
    for (int threads : {2, 8})
      same(fill(c.sel, c.loci, c.table, sample, nInd, threads), one,
           std::string(d.name) + ", " + std::to_string(threads) + " threads");
  }
  // A SNP whose one allele the sample never shows: the first pair with it,
  // in pair order, is refused.
  SearchCase c(MakeLdData(20, 60, 20.0, {5.0}, 0.03, false, 29), 20, 7);
  Sequ sel = c.sel;
  const int bad = 40;
  for (int e = 0; e < sel.numSeq; ++e) {
    int& ch = sel.seq[static_cast<size_t>(e) * sel.numSnp + bad];
    if (ch == '1') ch = '0';
  }
  std::vector<int> sample(sel.numSeq);
  for (int e = 0; e < sel.numSeq; ++e) sample[e] = e;
  const Filled one = fill(sel, c.loci, c.table, sample, 20, 1);
  EXPECT_FALSE(one.ok);
  EXPECT_NE(one.message.find("s: "), std::string::npos) << one.message;
  for (int threads : {2, 8})
    same(fill(sel, c.loci, c.table, sample, 20, threads), one,
         "a SNP without one allele, " + std::to_string(threads) + " threads");
}

// The fast fitter's rates of the set-up's windows are BestConstantRate's
// choices, on one thread and on a pool.
TEST(Fitters, WindowRatesOfTheSetUpAreTheStraightforwardOnes) {
  for (bool diploid : {false, true}) {
    SearchCase c(MakeLdData(20, 150, 30.0, {8.0, 20.0}, 0.02, diploid, 41), 20, 7);
    const int n = c.loci.numSnp, w = c.opt.tagSpan;
    std::vector<int> plain(n - w);
    std::vector<double> work(n - 1);
    for (int i = 0; i < n - w; ++i) {
      Inter r = {i, i + w};
      plain[i] = BestConstantRate(r, c.rates, c.loci, c.m, c.table, work.data(), r.start, r.end - 1);
    }
    WorkPool pool(4);
    for (WorkPool* p : {static_cast<WorkPool*>(nullptr), &pool}) {
      SearchFitter f =
          MakeFastFitter(c.rates, c.loci, c.m, c.table, c.win, c.opt, c.grid, c.snp, p);
      ASSERT_TRUE(static_cast<bool>(f.windowRates));
      std::vector<int> fast(n - w, -1);
      f.windowRates(fast.data());
      EXPECT_EQ(fast, plain) << (diploid ? "genotypes" : "haplotypes") << (p ? ", pool" : "");
    }
  }
}
