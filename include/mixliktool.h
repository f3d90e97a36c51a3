// Rate fitting and the hotspot search: edge-correction factors, the
// background and hotspot fits, the initial hot region, the hot-region state,
// the candidate operations and the search loop.
//
// Background rates are scored with the full composite likelihood of the
// background stretches, hotspot rates and gains with the windowed
// likelihood of the whole region. Rates are indices into RateSearch.trialRate.
//
// The hot-region state (HotReg), per grid block b:
// - bkTag[b] 1: the block is left out of the background fit (tagged as
//   potentially hot at set-up, or inside an accepted hotspot); 0: background.
// - hotTag[b] 0: not in an accepted hotspot; k + 1: in the hotspot accepted
//   in iteration k.
// - freeTag[b] 1: the block is NOT free: it lies in an accepted hotspot or
//   right beside one, and no candidate may cover it; 0: free.
// - rateInd[b]: the block's rate in the current map.
#ifndef QUENZAR_MIXLIKTOOL_H
#define QUENZAR_MIXLIKTOOL_H

#include <functional>
#include <ostream>
#include <vector>

#include "records.h"

class WorkPool;

// The search accepts at most this many hotspots (then it stops as if the
// last iteration had been rejected).
const int kMaxIterations = 100;

// edgeWt[b] for b = 0 .. winLen-2 from wt.
void EdgeWt(WinWeight& win);

// Outward step search around c0 over indices 0 .. numTrial-1: tries c0-s then
// c0+s for s = 1, 2, ... and stops after maxFail distances without a strict
// gain or when s reaches numTrial. Equal scores never replace the best.
// cannotBeat(x, best), when given, may spare the score of a trial that is
// proved not to exceed the best score so far (the outcome is the same).
// ahead(trials), when given, is told before the scores which trials the
// search will certainly ask (or spare through cannotBeat) next, in its
// order: c0 and the distances up to maxFail at first, then, whenever a gain
// resets the count of failures, the distances that now certainly follow; a
// caller may compute their scores at once. Every trial is told once.
int OutwardSearch(int c0, int numTrial, int maxFail,
                  const std::function<double(int)>& score,
                  const std::function<bool(int, double)>& cannotBeat = nullptr,
                  const std::function<void(const std::vector<int>&)>& ahead = nullptr);

// Upward step search from c0: tries c0+1, c0+2, ... below numTrial and stops
// after maxFail steps without a strict gain. The best score goes to
// bestScoreOut when it is given.
int UpwardSearch(int c0, int numTrial, int maxFail,
                 const std::function<double(int)>& score, double* bestScoreOut = nullptr);

// ------------------------------------------------------ background runs ---
// The background of a state is read in runs: maximal stretches of grid
// blocks with bkTag 0, runs[q] = [first block, one past the last block].
// Each run becomes one SNP segment (RunSegment), and the background fit sums
// the full likelihood of every segment.

// The background runs of the state, in ascending order.
std::vector<Inter> BackgroundRuns(const HotReg& hot);

// The SNP segment of the background run over grid points [gs, ge]: the SNPs
// from the first one above gridPos[gs] - tolerance to the last one at or
// below gridPos[ge] + tolerance, except that a run ending at the last SNP's
// block keeps the last SNP. An inclusive SNP range; start >= end when the run
// holds fewer than two SNPs.
Inter RunSegment(const GridRate& grid, const SNPRate& snp, int gs, int ge);

// Background segments of the current bkTag state, as inclusive SNP ranges in
// ascending order; returns their number (array sized numGrid - 1).
int GridBkBlock(Inter* segs, const GridRate& grid, const HotReg& hot, const SNPRate& snp);

// Centre of the background fits: the rate of the first background block, or
// of block 0 when every block is left out.
int BkCentre(const HotReg& hot);

// ------------------------------------------------------------------ fits ---

// Best uniform rate of the whole region: an outward search from
// opt.startRateInd over the full likelihood of all pairs.
int MixAverWholeRegRate(RateSearch& rates, Loci& loci, DataLikMatrix& m,
                        const LikTable& table, OptSr& opt, WinWeight& win);
// Background fit of the state: an outward search from BkCentre over the
// full likelihood of the background segments, all blocks at one trial rate.
// Overwrites grid.rateInd and snp.accRate (left at the last trial); reads
// the state only.
int MixMaxBkRate(const HotReg& hot, GridRate& grid, SNPRate& snp, RateSearch& rates,
                 DataLikMatrix& m, const LikTable& table, OptSr& opt, WinWeight& win);
// The candidate's own rate: an upward search from BkCentre over the
// windowed likelihood of the whole region, every block at its state rate
// and the candidate's blocks at the trial rate. Overwrites grid.rateInd and
// snp.accRate (left at the last trial); reads the state only.
int MixMaxHotRate(Inter& cand, const HotReg& hot, GridRate& grid, SNPRate& snp,
                  RateSearch& rates, DataLikMatrix& m, const LikTable& table, OptSr& opt,
                  WinWeight& win);

// ---------------------------------------------------- initial hot region ---

// What the fitting of a search run does; two fitters make the same choices:
// the straightforward one (MakePlainFitter), and the one that reuses shared
// work between candidates (MakeFastFitter, fastsearch.h).
struct SearchFitter {
  // Best uniform rate of the whole region (MixAverWholeRegRate's choice).
  std::function<int()> wholeRegionRate;
  // Background fit of the state (MixMaxBkRate's choice).
  std::function<int(const HotReg&)> stateBkRate;
  // The state was set up or changed by an accepted hotspot; the state
  // passed stays alive and unchanged until the next call.
  std::function<void(const HotReg&)> stateChanged;
  // Fits a candidate against the state as AddOneHot does: sets its
  // bkRateInd, hotRateInd and edge-corrected dLik.
  std::function<void(NewHot&, const HotReg&)> fit;
  // When given, and fits run on several threads: told the blocks of the
  // candidates a sweep is about to fit (in the sweep's order) before it
  // fits them; it may compute what their fits will read on every thread.
  std::function<void(const std::vector<Inter>&)> prepareFits;
  // Threads the search may share its independent work among (null: the
  // calling thread only), and whether fit may run on several of them at
  // once (it then writes nothing but its candidate).
  WorkPool* pool = nullptr;
  bool concurrentFit = false;
  // When given: the set-up's best constant rate of every window [i, i +
  // tagSpan] of SNPs, i = 0 .. numSnp - tagSpan - 1, into local (the choices
  // BestConstantRate makes); else MixSetBkTags fits each window itself.
  std::function<void(int* local)> windowRates;
};

// The potential-hot tags of the set-up: the best constant rate of every
// window of tagSpan intervals, ranked; prints the coverage line (switching
// out to fixed notation with 3 decimals) and tags the blocks of the highest
// ranked intervals at or above the hot threshold, at most maxHotFrac of the
// SNPs' worth; prints "Initializing complete.". The coverage shares go to
// snpFrac and lenFrac. With a pool the windows' rates are fitted on its
// threads; windowRates, when given, fits them instead.
void MixSetBkTags(HotReg& hot, const GridRate& grid, const SNPRate& snp,
                  const RateSearch& rates, const Loci& loci, const DataLikMatrix& m,
                  const LikTable& table, const OptSr& opt, std::ostream& out,
                  double& snpFrac, double& lenFrac, WorkPool* pool = nullptr,
                  const std::function<void(int* local)>& windowRates = nullptr);
// Steps of MixSetBkTags after the interval rates are ranked (intRate sorted
// ascending, intOrder their intervals).
void ReportCoverageAndTag(HotReg& hot, const GridRate& grid, const SNPRate& snp,
                          const RateSearch& rates, const Loci& loci, const OptSr& opt,
                          const int* intRate, const int* intOrder, std::ostream& out,
                          double& snpFrac, double& lenFrac);

// What the search leaves besides its state.
struct SearchOutcome {
  int wholeRateInd = -1;  // best uniform rate of the whole region
  double snpFrac = 0.0;   // potential-hot coverage
  double lenFrac = 0.0;
  bool haveFirstBest = false;  // iteration 0 chose a candidate
  NewHot firstBest{};          // that candidate, accepted or not
  int numIteration = 0;
};

// Set-up of the search state: the tags, the whole-region rate in every
// block, then the background fitted without the tagged blocks in every
// block.
void MixIniHotReg(HotReg& hot, GridRate& grid, SNPRate& snp, RateSearch& rates, Loci& loci,
                  DataLikMatrix& m, const LikTable& table, OptSr& opt, SearchFitter& fitter,
                  std::ostream& out, SearchOutcome& outcome);

// ------------------------------------------------------ hot-region state ---

// Sizes the per-block and slot arrays of a hot-region state for numGrid grid
// points and clears it.
void AllocHotReg(HotReg& hot, int numGrid);

// 1 when the candidate lies inside the grid, ends at or before the last SNP
// (with the tolerance) and covers only free blocks; else 0.
int HotAvailable(Inter cand, HotReg& hot, GridRate& grid, SNPRate& snp);
// Accepts the candidate as hotspot number numHot: records it, sets every
// block outside accepted hotspots to its background, its blocks to its rate
// with bkTag 1 and hotTag iter + 1, and marks its blocks and the block on
// each side as not free.
void UpdateHr(HotReg& hot, NewHot& cand, int iter);

// ------------------------------------------------------------ candidates ---

// The last SNP at or below the grid point (with the tolerance), and n - 2
// when that is the last SNP, so that a candidate's SNP range is an interval
// index.
int LocGridSNP(int gridInd, Loci& loci, GridRate& grid);
// The fixed list of candidates: for every start block s, lengths maxHotLen
// down to minHotLen at index s * (maxHotLen - minHotLen + 1) + (maxHotLen -
// len). Candidates past the grid keep SNP fields -1.
void IniPossiHot(NewHot* cands, Loci& loci, WinWeight& win, GridRate& grid, OptSr& opt);
// The straightforward fit of a candidate on a working copy of the state:
// the background re-fitted with the candidate's blocks left out, every
// block outside accepted hotspots set to it, the candidate's own rate, and
// its edge-corrected gain. Changes work, grid.rateInd and snp.accRate.
void AddOneHot(NewHot& cand, HotReg& work, GridRate& grid, SNPRate& snp,
               RateSearch& rates, DataLikMatrix& m, const LikTable& table, OptSr& opt,
               WinWeight& win);
// Divides the gain by the edge factor of the candidate's distance, in SNPs,
// from the nearer end of the region, when that is below winLen.
void EdgeCor(NewHot& cand, GridRate& grid, SNPRate& snp, WinWeight& win);
// The copy rule: a candidate inside one SNP interval takes the gain and
// background of the first candidate of the interval, and the trial rate at
// or above their length-weighted rate.
void CopyNewHot(NewHot& target, NewHot& source, RateSearch& rates);
// The best available candidate, or -1 when none has a positive gain. Visits
// the list in order; a later candidate replaces the best when its gain,
// plus lenBonus if it is longer than the best, minus lenBonus if shorter,
// exceeds the best's plain gain.
int MaxdLikInd(HotReg& hot, NewHot* cands, WinWeight& win);

// Number of candidates of a grid: (numGrid - 1) * (maxHotLen - minHotLen + 1).
int NumCandidates(int numGrid, const WinWeight& win);

// ----------------------------------------------------------- search loop ---

// Set-up of a search run: the banner, the grid and SNP rates with their
// lines, and the hot-region state sized to the grid.
void IniSearch(GridRate& grid, SNPRate& snp, HotReg& hot, Loci& loci, WinWeight& win,
               std::ostream& out);
// Copies the per-block arrays of the state into the working copy.
void RefreshWorkCopy(HotReg& work, const HotReg& hot);
// End of an iteration's sweep: chooses the best candidate, prints its result
// line and accepts (UpdateHr, iter + 1) or rejects it; the first
// iteration's choice goes to outcome. Returns true when the search goes on
// with another iteration (never after kMaxIterations acceptances).
bool CloseIteration(HotReg& hot, NewHot* cands, GridRate& grid, WinWeight& win, int& iter,
                    std::ostream& out, SearchOutcome& outcome);

// The straightforward fitter over the grid and SNP rates of a run: every
// candidate on a fresh working copy of the state (AddOneHot).
SearchFitter MakePlainFitter(RateSearch& rates, Loci& loci, DataLikMatrix& m,
                             const LikTable& table, WinWeight& win, OptSr& opt, GridRate& grid,
                             SNPRate& snp);

// The hotspot search of one replicate, after IniSearch: the set-up, then
// iterations of a sweep over the candidates (fit the available ones that
// the refit rule admits, the copy rule for candidates inside one SNP
// interval) and the choice, until a rejection, no candidate or the cap.
// With firstIterationOnly the search stops after the first choice, accepted
// or not. A fitter with concurrentFit and a pool fits a sweep's candidates
// on the pool's threads, each into its own slot; the copies and the choice
// follow in the sweep's order, so the outcome is the same on any number of
// threads.
void MixHot(RateSearch& rates, Loci& loci, DataLikMatrix& m, const LikTable& table,
            WinWeight& win, HotReg& hot, OptSr& opt, GridRate& grid, SNPRate& snp,
            SearchFitter& fitter, std::ostream& out, SearchOutcome& outcome,
            bool firstIterationOnly = false);

#endif
