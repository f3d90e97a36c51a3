// The caches of the fast fitter, each on its own, against the straightforward
// fits: for every candidate of several search states, the same background
// rate, the same hotspot rate and the same gain (to the rounding of a
// different summation order), and so the same choice of the best candidate.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "bkcache.h"
#include "fastcurves.h"
#include "fastsearch.h"
#include "mixliktool.h"
#include "regionsearch.h"
#include "readfile.h"
#include "region.h"
#include "singlelik.h"
#include "testutil.h"
#include "wincache.h"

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
