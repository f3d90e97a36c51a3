/*
 * Finds recombination hotspots by a greedy search over blocks of a grid. IniSearch sizes the grid,
 * the SNP arrays and the HotReg state and must run before MixHot, which tags likely hot blocks,
 * fits a background rate and then sweeps over candidate intervals. In a sweep candidates are
 * fitted, copied or left with their former gain, and CloseIteration accepts the best one if it
 * passes the threshold; UpdateHr writes it into the state that the next sweep starts from. The
 * plain fits use grid.rateInd and snp.accRate as shared scratch, so they must refill both before a
 * likelihood is read.
 */
#include "mixliktool.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <vector>

#include "regliktool.h"
#include "truncliktool.h"
#include "vectool.h"
#include "workpool.h"

// ------------------------------------------------------ edge correction ---

void EdgeWt(WinWeight& win) {
  // edgeWt[b] is the share of the window's weight that counts when only b + 1 SNPs are at hand:
  // the weight at k beyond b is scaled by (b + 1) / (k + 1). Three equal weights give (1 + 1/2 +
  // 1/3) / 3 = 0.611 for b = 0 and 0.889 for b = 1. The last entry is left alone, as EdgeCor reads
  // only up to winLen - 2.
  const int w = win.winLen;
  double total = 0.0;
  for (int k = 0; k < w; ++k) total += win.wt[k];
  for (int b = 0; b + 1 < w; ++b) {
    double kept = 0.0;
    for (int k = 0; k < w; ++k) {
      double f = k <= b ? 1.0 : static_cast<double>(b + 1) / (k + 1);
      kept += win.wt[k] * f;
    }
    win.edgeWt[b] = kept / total;
  }
}

// ------------------------------------------------------- step searches ---

int OutwardSearch(int c0, int numTrial, int maxFail,
                  const std::function<double(int)>& score,
                  const std::function<bool(int, double)>& cannotBeat,
                  const std::function<void(const std::vector<int>&)>& ahead) {
  // The distances told to ahead so far: 1 .. told.
  int told = 0;
  std::vector<int> next;
  // With `fails` failures before distance s, the distances s .. s + maxFail
  // - 1 - fails all run (each adds at most one failure).
  auto tell = [&](int s, int fails) {
    // With maxFail = 3 and no failure at s = 1 this is distance 3. If step 1 fails, s = 2 gives 3
    // again and nothing new is told; if it improves, s = 2 gives 4.
    const int last = std::min(numTrial - 1, s + maxFail - 1 - fails);
    if (last <= told) return;
    for (int d = told + 1; d <= last; ++d) {
      if (c0 - d >= 0) next.push_back(c0 - d);
      if (c0 + d < numTrial) next.push_back(c0 + d);
    }
    told = last;
  };
  if (ahead) {
    // The centre goes into the first batch because it is scored before the steps begin.
    next.push_back(c0);
    tell(1, 0);
    ahead(next);
  }
  int best = c0;
  double bestScore = score(c0);
  int fails = 0;
  for (int s = 1; s < numTrial && fails < maxFail; ++s) {
    if (ahead && s + maxFail - 1 - fails > told) {
      next.clear();
      tell(s, fails);
      if (!next.empty()) ahead(next);
    }
    bool improved = false;
    const int tries[2] = {c0 - s, c0 + s};
    // The lower side goes first and only a strictly better score wins, so a tie keeps the index
    // found earlier. The upper side is compared with a best that the lower one may just have
    // raised.
    for (int x : tries) {
      if (x < 0 || x >= numTrial) continue;
      // A skipped trial counts as no improvement, so cannotBeat must be true only where score
      // could not exceed bestScore; otherwise the result changes.
      if (cannotBeat && cannotBeat(x, bestScore)) continue;
      double v = score(x);
      if (v > bestScore) {
        best = x;
        bestScore = v;
        improved = true;
      }
    }
    // One step covers both sides and adds one failure at most, even when one or both sides lie out
    // of range.
    fails = improved ? 0 : fails + 1;
  }
  return best;
}

// Climbs from c0 and never looks below it, so the result is at least c0. With c0 = 10 and maxFail
// = 2, a gain at 11 followed by none at 12 and 13 ends the search with 11.
int UpwardSearch(int c0, int numTrial, int maxFail,
                 const std::function<double(int)>& score, double* bestScoreOut) {
  int best = c0;
  double bestScore = score(c0);
  int fails = 0;
  for (int s = 1; s < numTrial && fails < maxFail; ++s) {
    int x = c0 + s;
    if (x >= numTrial) break;
    double v = score(x);
    if (v > bestScore) {
      best = x;
      bestScore = v;
      fails = 0;
    } else {
      ++fails;
    }
  }
  if (bestScoreOut) *bestScoreOut = bestScore;
  return best;
}

// -------------------------------------------------------- background fit ---

std::vector<Inter> BackgroundRuns(const HotReg& hot) {
  // Runs are half-open block ranges. A run is opened with its end at numBlock, so one that reaches
  // the last block needs no closing: tags 0 0 1 0 give {0, 2} and {3, 4}.
  std::vector<Inter> runs;
  const int numBlock = hot.numGrid - 1;
  for (int b = 0; b < numBlock; ++b) {
    if (hot.bkTag[b] == 0 && (b == 0 || hot.bkTag[b - 1] == 1)) runs.push_back({b, numBlock});
    if (hot.bkTag[b] == 1 && b > 0 && hot.bkTag[b - 1] == 0) runs.back().end = b;
  }
  return runs;
}

// Turns a run between two grid lines into first and last SNP indices, both inclusive, unlike the
// half-open runs. A run holding no SNP can come back with its end below its start, so callers must
// test start < end.
Inter RunSegment(const GridRate& grid, const SNPRate& snp, int gs, int ge) {
  const double* g = grid.gridPos.data();
  const double* p = snp.snpPos.data();
  const int n = snp.numSnp;
  // kPosEps widens the run at both ends, so that a SNP lying on a grid line is counted in despite
  // rounding.
  int k = static_cast<int>(std::upper_bound(p, p + n, g[gs] - kPosEps) - p);
  int k2 = static_cast<int>(std::upper_bound(p, p + n, g[ge] + kPosEps) - p);
  if (k2 < k) k2 = k;
  // When the last SNP is the only one beyond the run, the segment is stretched to include it.
  return Inter{k, k2 == n - 1 ? n - 1 : k2 - 1};
}

// segs must have room for all runs; one slot per block is enough, since runs do not share blocks.
int GridBkBlock(Inter* segs, const GridRate& grid, const HotReg& hot, const SNPRate& snp) {
  const std::vector<Inter> runs = BackgroundRuns(hot);
  for (size_t q = 0; q < runs.size(); ++q) segs[q] = RunSegment(grid, snp, runs[q].start, runs[q].end);
  return static_cast<int>(runs.size());
}

// One untagged block can speak for the background, because blocks outside accepted hotspots are
// given a common rate. With every block tagged, block 0 supplies the starting point.
int BkCentre(const HotReg& hot) {
  for (int b = 0; b + 1 < hot.numGrid; ++b)
    if (hot.bkTag[b] == 0) return hot.rateInd[b];
  return hot.rateInd[0];
}

int MixAverWholeRegRate(RateSearch& rates, Loci& loci, DataLikMatrix& m,
                        const LikTable& table, OptSr& opt, WinWeight& /*win*/) {
  // One value per SNP interval, its length times the trial rate; the buffer is reused for each
  // rate scored.
  std::vector<double> values(m.numSnp - 1);
  auto score = [&](int x) {
    for (int i = 0; i + 1 < m.numSnp; ++i)
      values[i] = (loci.pos[i + 1] - loci.pos[i]) * rates.trialRate[x];
    return WholeRegLik(values.data(), m, table);
  };
  return OutwardSearch(opt.startRateInd, rates.numTrial, opt.maxFail, score);
}

int MixMaxBkRate(const HotReg& hot, GridRate& grid, SNPRate& snp, RateSearch& rates,
                 DataLikMatrix& m, const LikTable& table, OptSr& opt, WinWeight& /*win*/) {
  std::vector<Inter> segs(grid.numGrid - 1);
  // The segments depend on the tags and positions alone, so they are found once for all trial
  // rates.
  const int numSeg = GridBkBlock(segs.data(), grid, hot, snp);
  const int c0 = BkCentre(hot);
  auto score = [&](int x) {
    // Tagged blocks get the trial rate too, but only background segments enter the sum. After the
    // search the grid holds the last rate tried, not the best, so callers must write their own
    // rates again.
    for (int b = 0; b + 1 < grid.numGrid; ++b) grid.rateInd[b] = x;
    GridRate2SNPaRate(grid, snp, rates);
    double s = 0.0;
    for (int q = 0; q < numSeg; ++q)
      if (segs[q].start < segs[q].end) s += RegLik(snp.accRate.data(), segs[q], m, table);
    return s;
  };
  return OutwardSearch(c0, rates.numTrial, opt.maxFail, score);
}

// ----------------------------------------------------------- hotspot fit ---

int MixMaxHotRate(Inter& cand, const HotReg& hot, GridRate& grid, SNPRate& snp,
                  RateSearch& rates, DataLikMatrix& m, const LikTable& table, OptSr& opt,
                  WinWeight& win) {
  // The background search left its last trial rate in the grid, so the state's rates are put back
  // before the candidate's blocks are varied.
  for (int b = 0; b + 1 < grid.numGrid; ++b) grid.rateInd[b] = hot.rateInd[b];
  const int c0 = BkCentre(hot);
  auto score = [&](int x) {
    for (int b = cand.start; b < cand.end; ++b) grid.rateInd[b] = x;
    GridRate2SNPaRate(grid, snp, rates);
    return TruncWholeRegLik(snp.accRate.data(), m, table, win);
  };
  // Searching only upward from the background rate keeps a fitted hotspot from being colder than
  // the centre it starts at.
  return UpwardSearch(c0, rates.numTrial, opt.maxFail, score);
}

// --------------------------------------------------- initial hot region ---

void MixSetBkTags(HotReg& hot, const GridRate& grid, const SNPRate& snp,
                  const RateSearch& rates, const Loci& loci, const DataLikMatrix& m,
                  const LikTable& table, const OptSr& opt, std::ostream& out,
                  double& snpFrac, double& lenFrac, WorkPool* pool,
                  const std::function<void(int* local)>& windowRates) {
  const int n = loci.numSnp;
  const int w = opt.tagSpan;
  // A window spans w SNP intervals, i to i + w - 1, hence n - w windows over n SNPs.
  const int numWin = n - w;
  std::vector<int> local(numWin), winOrder(numWin), intRate(n - 1), intOrder(n - 1);
  auto fitWindows = [&](long long first, long long last) {
    // Each call has its own buffer and writes only its own entries of local, so chunks can run on
    // several threads without a lock.
    std::vector<double> work(n - 1);
    for (long long k = first; k < last; ++k) {
      const int i = static_cast<int>(k);
      Inter r = {i, i + w};
      local[i] = BestConstantRate(r, rates, loci, m, table, work.data(), r.start, r.end - 1);
    }
  };
  if (windowRates && numWin > 0) {
    windowRates(local.data());
  } else if (pool != nullptr && numWin > 0) {
    pool->Loop(numWin, 32, fitWindows);
  } else if (numWin > 0) {
    fitWindows(0, numWin);
  }
  BubbleSortInd(winOrder.data(), local.data(), numWin);
  // Windows are painted in ascending order of rate, so an interval keeps the highest rate among
  // the windows covering it. With w = 2 and window rates 5, 9, 3 the four intervals end up with 5,
  // 9, 9, 3.
  for (int r = 0; r < numWin; ++r)
    for (int k = winOrder[r]; k < winOrder[r] + w; ++k) intRate[k] = local[r];
  BubbleSortInd(intOrder.data(), intRate.data(), n - 1);
  ReportCoverageAndTag(hot, grid, snp, rates, loci, opt, intRate.data(), intOrder.data(), out,
                       snpFrac, lenFrac);
}

// Expects intRate in ascending order with intOrder naming the interval of each entry; both are
// read from the end, so the first rate under the threshold ends a loop.
void ReportCoverageAndTag(HotReg& hot, const GridRate& grid, const SNPRate& snp,
                          const RateSearch& rates, const Loci& loci, const OptSr& opt,
                          const int* intRate, const int* intOrder, std::ostream& out,
                          double& snpFrac, double& lenFrac) {
  const int n = loci.numSnp;
  const double thr = opt.popuScale * opt.hotRate;

  int covered = 0;
  double len = 0.0;
  for (int c = 0; c < n - 1; ++c) {
    if (rates.trialRate[intRate[n - 2 - c]] < thr) break;
    int k = intOrder[n - 2 - c];
    len += loci.pos[k + 1] - loci.pos[k];
    ++covered;
  }
  // The reported coverage counts all intervals at or above the threshold, without the cap applied
  // to the tags below.
  snpFrac = static_cast<double>(covered) / (n - 1);
  lenFrac = len / (loci.pos[n - 1] - loci.pos[0]);
  out << std::fixed << std::setprecision(3) << "Potential hot coverage: SNP percent = " << snpFrac
      << ";  "
      << "length percent = " << lenFrac << "." << std::endl;

  const int numBlock = grid.numGrid - 1;
  for (int b = 0; b < numBlock; ++b) hot.bkTag[b] = 0;
  const double g0 = grid.gridPos[0];
  const double gl = grid.gridLen;
  const double* p = snp.snpPos.data();
  // The cap: at most maxHotFrac * n of the highest-ranked intervals are
  // tagged, whatever their rates.
  for (int c = 0; c <= n - 2 && c <= opt.maxHotFrac * n; ++c) {
    if (rates.trialRate[intRate[n - 2 - c]] < thr) break;
    int k = intOrder[n - 2 - c];
    // Shrinking the interval by kPosEps keeps a SNP on a grid line from tagging the block next
    // door. With g0 = 0 and gl = 2, SNPs at 2 and 6 tag blocks 1 and 2, not 3.
    int lo = static_cast<int>((p[k] + kPosEps - g0) / gl);
    int hi = static_cast<int>((p[k + 1] - kPosEps - g0) / gl);
    if (hi > numBlock - 1) hi = numBlock - 1;
    for (int b = lo; b <= hi; ++b) hot.bkTag[b] = 1;
  }
  out << "Initializing complete." << std::endl;
}

void MixIniHotReg(HotReg& hot, GridRate& grid, SNPRate& snp, RateSearch& rates, Loci& loci,
                  DataLikMatrix& m, const LikTable& table, OptSr& opt, SearchFitter& fitter,
                  std::ostream& out, SearchOutcome& outcome) {
  out << "Initializing hot region..." << std::endl;
  // The tags must be set before the background is fitted, since they decide which blocks count as
  // background.
  MixSetBkTags(hot, grid, snp, rates, loci, m, table, opt, out, outcome.snpFrac,
               outcome.lenFrac, fitter.pool, fitter.windowRates);
  const int numBlock = grid.numGrid - 1;
  for (int b = 0; b < numBlock; ++b) {
    hot.freeTag[b] = 0;
    hot.hotTag[b] = 0;
  }
  const int a = fitter.wholeRegionRate();
  outcome.wholeRateInd = a;
  // The whole-region rate goes into every block first because the background search takes its
  // starting point from the state.
  for (int b = 0; b < numBlock; ++b) hot.rateInd[b] = a;
  // The fitter is told of each new state before it is asked to fit on it, and once more after the
  // background rate is in place.
  fitter.stateChanged(hot);
  const int c = fitter.stateBkRate(hot);
  for (int b = 0; b < numBlock; ++b) hot.rateInd[b] = c;
  out << "OK!" << std::endl;
  fitter.stateChanged(hot);
}

// ------------------------------------------------------ hot-region state ---

void AllocHotReg(HotReg& hot, int numGrid) {
  // numGrid lines bound numGrid - 1 blocks, and a grid of one line or none gives empty arrays.
  // Accepted hotspots do not overlap, so with at least one block each they fit into numBlock
  // slots.
  const size_t numBlock = numGrid > 1 ? static_cast<size_t>(numGrid - 1) : 0;
  hot.numGrid = numGrid;
  hot.hotTag.assign(numBlock, 0);
  hot.bkTag.assign(numBlock, 0);
  hot.freeTag.assign(numBlock, 0);
  hot.rateInd.assign(numBlock, 0);
  hot.numHot = 0;
  hot.hotInter.assign(numBlock, Inter{0, 0});
  hot.hotDLik.assign(numBlock, 0.0);
  hot.hotRateInd.assign(numBlock, 0);
  hot.bkRateInd.assign(numBlock, 0);
}

// freeTag is nonzero for a block that is taken. The end is checked against the grid first because
// it then serves as an index into gridPos.
int HotAvailable(Inter cand, HotReg& hot, GridRate& grid, SNPRate& snp) {
  if (cand.end > hot.numGrid - 1) return 0;
  if (grid.gridPos[cand.end] > snp.snpPos[snp.numSnp - 1] + kPosEps) return 0;
  for (int b = cand.start; b < cand.end; ++b)
    if (hot.freeTag[b] != 0) return 0;
  return 1;
}

void UpdateHr(HotReg& hot, NewHot& cand, int iter) {
  const int h = hot.numHot;
  const int s = cand.inter.start, e = cand.inter.end;
  hot.hotInter[h] = cand.inter;
  hot.hotDLik[h] = cand.dLik;
  hot.hotRateInd[h] = cand.hotRateInd;
  hot.bkRateInd[h] = cand.bkRateInd;
  hot.numHot = h + 1;
  const int numBlock = hot.numGrid - 1;
  // Blocks of earlier hotspots keep their rates; the rest take the background fitted together with
  // this candidate, and its own blocks are then overwritten.
  for (int b = 0; b < numBlock; ++b)
    if (hot.hotTag[b] == 0) hot.rateInd[b] = cand.bkRateInd;
  for (int b = s; b < e; ++b) {
    hot.rateInd[b] = cand.hotRateInd;
    hot.bkTag[b] = 1;
    // The iteration is stored plus one, so that 0 still means no hotspot.
    hot.hotTag[b] = iter + 1;
    hot.freeTag[b] = 1;
  }
  // The neighbour on each side is closed to later candidates, which keeps a gap of at least one
  // block between hotspots. Accepting blocks 4 and 5 makes 3 to 6 unavailable.
  if (s > 0) hot.freeTag[s - 1] = 1;
  if (e < hot.numGrid - 1) hot.freeTag[e] = 1;
}

// ------------------------------------------------------------ candidates ---

int NumCandidates(int numGrid, const WinWeight& win) {
  // Counts every length at every start, including candidates that run off the grid; HotAvailable
  // rules those out later.
  return (numGrid - 1) * (win.maxHotLen - win.minHotLen + 1);
}

int LocGridSNP(int gridInd, Loci& loci, GridRate& grid) {
  const double* p = loci.pos.data();
  const int n = loci.numSnp;
  int m = static_cast<int>(std::upper_bound(p, p + n, grid.gridPos[gridInd] + kPosEps) - p);
  // A line at or past the last SNP belongs to the last interval. With SNPs at 0, 3 and 7, a line
  // at 3 gives 1 and a line at 7 also gives 1.
  if (m == n) return n - 2;
  return m - 1;
}

void IniPossiHot(NewHot* cands, Loci& loci, WinWeight& win, GridRate& grid,
                 OptSr& /*opt*/) {
  const int k = win.maxHotLen - win.minHotLen + 1;
  for (int s = 0; s + 1 < grid.numGrid; ++s) {
    for (int len = win.maxHotLen; len >= win.minHotLen; --len) {
      // Candidates are stored by start, longest first: with lengths 1 to 3, start 2 fills slots 6
      // (length 3) to 8 (length 1). MixHot relies on this order when it takes the first one inside
      // an interval as the source.
      NewHot& c = cands[s * k + (win.maxHotLen - len)];
      c.avail = 0;
      c.dLik = 0.0;
      c.bkRateInd = 0;
      c.hotRateInd = 0;
      c.inter.start = s;
      c.inter.end = s + len;
      if (s + len <= grid.numGrid - 1) {
        c.snpStart = LocGridSNP(s, loci, grid);
        c.snpEnd = LocGridSNP(s + len, loci, grid);
      } else {
        // The span of such a candidate becomes 0 as if it lay inside one interval, but
        // HotAvailable rejects it before snpStart is used as an index.
        c.snpStart = -1;
        c.snpEnd = -1;
      }
      c.snpSpan = c.snpEnd - c.snpStart;
    }
  }
}

// Raises the gain of a candidate near the end of the data, where fewer than winLen SNPs lie on one
// side. With the three equal weights shown for EdgeWt, one SNP on a side turns a gain of 6 into 6
// / 0.611 = 9.8.
void EdgeCor(NewHot& cand, GridRate& grid, SNPRate& snp, WinWeight& win) {
  const double* p = snp.snpPos.data();
  const int n = snp.numSnp;
  const double gs = grid.gridPos[cand.inter.start];
  const double ge = grid.gridPos[cand.inter.end];
  int right = static_cast<int>(p + n - std::upper_bound(p, p + n, gs));
  int left = static_cast<int>(std::lower_bound(p, p + n, ge) - p);
  // A count of 0 would make the index d - 1 negative, so both sides count at least one.
  if (right < 1) right = 1;
  if (left < 1) left = 1;
  int d = std::min(left, right);
  if (d < win.winLen) cand.dLik = cand.dLik / win.edgeWt[d - 1];
}

void AddOneHot(NewHot& cand, HotReg& work, GridRate& grid, SNPRate& snp,
               RateSearch& rates, DataLikMatrix& m, const LikTable& table, OptSr& opt,
               WinWeight& win) {
  const int s = cand.inter.start, e = cand.inter.end;
  const int numBlock = grid.numGrid - 1;
  // The candidate is tagged before the background fit so that its own blocks do not pull the
  // background rate up. This changes work, which must be a fresh copy for each candidate.
  for (int b = s; b < e; ++b) work.bkTag[b] = 1;
  cand.bkRateInd = MixMaxBkRate(work, grid, snp, rates, m, table, opt, win);
  for (int b = 0; b < numBlock; ++b)
    if (work.hotTag[b] == 0) work.rateInd[b] = cand.bkRateInd;
  for (int b = 0; b < numBlock; ++b) grid.rateInd[b] = work.rateInd[b];
  GridRate2SNPaRate(grid, snp, rates);
  // The gain compares two likelihoods with the same new background, so it measures the candidate's
  // own rate alone and not the change of background.
  double l0 = TruncWholeRegLik(snp.accRate.data(), m, table, win);
  cand.hotRateInd = MixMaxHotRate(cand.inter, work, grid, snp, rates, m, table, opt, win);
  for (int b = s; b < e; ++b) work.rateInd[b] = cand.hotRateInd;
  // The hot rate search ends on the last rate tried, so the chosen one is written back before the
  // second likelihood.
  for (int b = 0; b < numBlock; ++b) grid.rateInd[b] = work.rateInd[b];
  GridRate2SNPaRate(grid, snp, rates);
  double l1 = TruncWholeRegLik(snp.accRate.data(), m, table, win);
  cand.dLik = l1 - l0;
  EdgeCor(cand, grid, snp, win);
}

void CopyNewHot(NewHot& target, NewHot& source, RateSearch& rates) {
  target.dLik = source.dLik;
  target.bkRateInd = source.bkRateInd;
  const int ls = source.inter.end - source.inter.start;
  const int lt = target.inter.end - target.inter.start;
  const double* r = rates.trialRate.data();
  // Keeps the summed rate over the blocks when the length changes: a rate of 10 over 2 blocks with
  // background 1 becomes (20 + 2) / 4 = 5.5 over 4 blocks. The loop then takes the first trial
  // rate not below it, or the last one if none reaches it.
  double b = (r[source.hotRateInd] * ls + r[source.bkRateInd] * (lt - ls)) / lt;
  int i = 0;
  while (i < rates.numTrial && r[i] < b) ++i;
  target.hotRateInd = i < rates.numTrial ? i : rates.numTrial - 1;
}

int MaxdLikInd(HotReg& hot, NewHot* cands, WinWeight& win) {
  const int n = NumCandidates(hot.numGrid, win);
  int chosen = -1;
  // Starting at 0 means that the first choice needs a positive gain; without one the result is -1.
  double v = 0.0;
  for (int i = 0; i < n; ++i) {
    const NewHot& c = cands[i];
    if (c.avail != 1) continue;
    double score = c.dLik;
    if (chosen >= 0) {
      int len = c.inter.end - c.inter.start;
      int lenChosen = cands[chosen].inter.end - cands[chosen].inter.start;
      if (len > lenChosen) {
        score = c.dLik + win.lenBonus;
      } else if (len < lenChosen) {
        score = c.dLik - win.lenBonus;
      }
    }
    if (score > v) {
      chosen = i;
      // The bare gain is kept, so the bonus applies to one comparison and does not add up. With a
      // bonus of 1, a longer candidate of gain 9.5 replaces a shorter one of 10, and 9.5 is then
      // the mark to beat.
      v = c.dLik;
    }
  }
  return chosen;
}

// ----------------------------------------------------------- search loop ---

void IniSearch(GridRate& grid, SNPRate& snp, HotReg& hot, Loci& loci, WinWeight& win,
               std::ostream& out) {
  out << std::endl << "Searching recombination hotspots..." << std::endl;
  // The grid count comes first because the arrays below are sized from it.
  CalNumGrid(grid, loci, win);
  grid.gridPos.assign(grid.numGrid, 0.0);
  grid.rateInd.assign(grid.numGrid - 1, 0);
  IniGrid(grid, loci, win, out);
  snp.numSnp = loci.numSnp;
  snp.snpPos.assign(snp.numSnp, 0.0);
  snp.accRate.assign(snp.numSnp - 1, 0.0);
  IniSNPRate(snp, loci, out);
  AllocHotReg(hot, grid.numGrid);
}

// Copies what a candidate fit reads or changes and leaves out the list of accepted hotspots, which
// keeps the copy per candidate small.
void RefreshWorkCopy(HotReg& work, const HotReg& hot) {
  work.numGrid = hot.numGrid;
  work.bkTag = hot.bkTag;
  work.freeTag = hot.freeTag;
  work.hotTag = hot.hotTag;
  work.rateInd = hot.rateInd;
}

// Returns true when another sweep is due. iter advances only on acceptance, while numIteration
// also counts the final sweep that found or accepted nothing.
bool CloseIteration(HotReg& hot, NewHot* cands, GridRate& grid, WinWeight& win, int& iter,
                    std::ostream& out, SearchOutcome& outcome) {
  const int best = MaxdLikInd(hot, cands, win);
  ++outcome.numIteration;
  if (best < 0) {
    out << std::endl << "End of iteration." << std::endl;
    return false;
  }
  NewHot& c = cands[best];
  // The best of the first sweep is recorded before the threshold test, so it is known even when it
  // is rejected.
  if (iter == 0) {
    outcome.haveFirstBest = true;
    outcome.firstBest = c;
  }
  out << "Start = " << grid.gridPos[c.inter.start] << ",\tEnd = " << grid.gridPos[c.inter.end]
      << ",\t"
      << "Delta likelihood = " << c.dLik << std::endl;
  if (c.dLik >= win.llrThrd) {
    out << "The new hotspot has been accepted." << std::endl;
    UpdateHr(hot, c, iter);
    ++iter;
    return iter < kMaxIterations;
  }
  out << "The new hotspot has been rejected." << std::endl;
  out << std::endl << "End of iteration." << std::endl;
  return false;
}

// The callbacks hold references to the arguments, which must outlive the fitter. Its fits share
// one working copy and the same grid and snp, so they must run one at a time.
SearchFitter MakePlainFitter(RateSearch& rates, Loci& loci, DataLikMatrix& m,
                             const LikTable& table, WinWeight& win, OptSr& opt, GridRate& grid,
                             SNPRate& snp) {
  // The working copy that every candidate is fitted on.
  auto work = std::make_shared<HotReg>();
  SearchFitter f;
  f.wholeRegionRate = [&]() { return MixAverWholeRegRate(rates, loci, m, table, opt, win); };
  f.stateBkRate = [&](const HotReg& hot) {
    return MixMaxBkRate(hot, grid, snp, rates, m, table, opt, win);
  };
  f.stateChanged = [](const HotReg&) {};
  f.fit = [&, work](NewHot& cand, const HotReg& hot) {
    RefreshWorkCopy(*work, hot);
    AddOneHot(cand, *work, grid, snp, rates, m, table, opt, win);
  };
  return f;
}

void MixHot(RateSearch& rates, Loci& loci, DataLikMatrix& m, const LikTable& table,
            WinWeight& win, HotReg& hot, OptSr& opt, GridRate& grid, SNPRate& snp,
            SearchFitter& fitter, std::ostream& out, SearchOutcome& outcome,
            bool firstIterationOnly) {
  MixIniHotReg(hot, grid, snp, rates, loci, m, table, opt, fitter, out, outcome);
  const int numCand = NumCandidates(grid.numGrid, win);
  std::vector<NewHot> cands(numCand);
  IniPossiHot(cands.data(), loci, win, grid, opt);

  // The first available candidate of this sweep that lies inside each SNP
  // interval: the source of the copy rule for the later ones.
  std::vector<int> firstInside(loci.numSnp, -1);
  // From the second iteration on, a candidate is fitted again only when its
  // last gain passes this share of the threshold.
  const double refit = win.refitFrac * win.llrThrd;
  const bool parallel =
      fitter.concurrentFit && fitter.pool != nullptr && fitter.pool->Threads() > 1;
  std::vector<int> toFit;
  std::vector<std::pair<int, int>> toCopy;  // candidate, its source
  // The loop has no step of its own: CloseIteration raises t when a hotspot is accepted.
  for (int t = 0;;) {
    out << std::endl << std::endl << "ITERATION " << t << "." << std::endl;
    std::fill(firstInside.begin(), firstInside.end(), -1);
    // The sweep in three passes: which candidates are fitted and which
    // copied (a copy's source lies inside one interval and is never
    // fitted, so copies and fits do not meet), the fits (on every thread of
    // the pool when the fitter allows), then the copies in order.
    toFit.clear();
    toCopy.clear();
    for (int i = 0; i < numCand; ++i) {
      NewHot& c = cands[i];
      c.avail = HotAvailable(c.inter, hot, grid, snp);
      if (c.avail == 0) continue;
      const bool inside = c.snpSpan == 0;
      const int source = inside ? firstInside[c.snpStart] : -1;
      if (inside && source < 0) firstInside[c.snpStart] = i;
      // A skipped candidate stays available with its former gain and can still be chosen. With
      // refitFrac 0.5 and a threshold of 12, a gain of 5 is kept as it is and one of 7 is fitted
      // anew.
      if (t > 0 && !(c.dLik > refit)) continue;
      if (!inside) {
        toFit.push_back(i);
      } else if (source >= 0) {
        toCopy.push_back({i, source});
      }
    }
    // The entries of toFit are distinct, so ranges write to different candidates while hot is only
    // read.
    auto fitRange = [&](long long b, long long e) {
      for (long long k = b; k < e; ++k) fitter.fit(cands[toFit[k]], hot);
    };
    if (parallel) {
      if (fitter.prepareFits) {
        std::vector<Inter> blocks(toFit.size());
        for (size_t k = 0; k < toFit.size(); ++k) blocks[k] = cands[toFit[k]].inter;
        fitter.prepareFits(blocks);
      }
      // Candidates come by start, every length of a start in turn, and
      // those that end at one block (one of each length, at as many
      // consecutive starts) share cached terms on the thread that fits
      // them: chunks of lengths^2 consecutive candidates keep most of them
      // on one thread. Fewer when the sweep refits only a few, so that
      // every thread gets some. From the second sweep on, most candidates
      // return their kept fits at once and the work lies in those near the
      // hotspot just accepted, one stretch of the list: short chunks spread
      // it over the threads.
      const long long lengths = win.maxHotLen - win.minHotLen + 1;
      const long long count = static_cast<long long>(toFit.size());
      const long long kRefitGrain = 16;
      // With 8 threads and 5 lengths, 1600 fits in the first sweep give min(25, 50) = 25 per
      // chunk, and 320 in a later one give min(16, 10) = 10. The floor of 1 covers short lists,
      // where the division yields 0.
      const long long grain = std::max<long long>(
          1, std::min<long long>(t == 0 ? lengths * lengths : kRefitGrain,
                                 count / (4LL * fitter.pool->Threads())));
      fitter.pool->Loop(count, grain, fitRange);
    } else {
      fitRange(0, static_cast<long long>(toFit.size()));
    }
    for (const std::pair<int, int>& cp : toCopy) CopyNewHot(cands[cp.first], cands[cp.second], rates);
    const int before = hot.numHot;
    const bool goOn = CloseIteration(hot, cands.data(), grid, win, t, out, outcome);
    if (firstIterationOnly || !goOn) break;
    // The fitter hears of a new state only when a hotspot was added and another sweep will use it.
    if (hot.numHot != before) fitter.stateChanged(hot);
  }
}
