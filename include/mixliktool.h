// Rate fitting and the hotspot search: edge-correction factors, the
// background and hotspot fits, the initial hot region, the hot-region state,
// the candidate operations and the search loop.
//
// Background rates are scored with the full composite likelihood of the
// background stretches, hotspot rates and gains with the windowed
// likelihood of the whole region. Rates are indices into RateSearch.trialRate.
#ifndef QUENZAR_MIXLIKTOOL_H
#define QUENZAR_MIXLIKTOOL_H

#include <functional>

#include "records.h"

// edgeWt[b] for b = 0 .. winLen-2 from wt.
void EdgeWt(WinWeight& win);

// Outward step search around c0 over indices 0 .. numTrial-1: tries c0-s then
// c0+s for s = 1, 2, ... and stops after maxFail distances without a strict
// gain or when s reaches numTrial. Equal scores never replace the best.
// cannotBeat(x, best), when given, may spare the score of a trial that is
// proved not to exceed the best score so far (the outcome is the same).
int OutwardSearch(int c0, int numTrial, int maxFail,
                  const std::function<double(int)>& score,
                  const std::function<bool(int, double)>& cannotBeat = nullptr);

// Upward step search from c0: tries c0+1, c0+2, ... below numTrial and stops
// after maxFail steps without a strict gain. The best score goes to
// bestScoreOut when it is given.
int UpwardSearch(int c0, int numTrial, int maxFail,
                 const std::function<double(int)>& score, double* bestScoreOut = nullptr);

// Background segments of the current bkTag state, as inclusive SNP ranges in
// ascending order; returns their number (array sized numGrid - 1).
int GridBkBlock(Inter* segs, const GridRate& grid, const HotReg& hot, const SNPRate& snp);

// Centre of the background fits: the rate of the first background block, or
// of block 0 when every block is left out.
int BkCentre(const HotReg& hot);

int MixAverWholeRegRate(RateSearch& rates, Loci& loci, DataLikMatrix& m,
                        LikTable& table, OptSr& opt, WinWeight& win);
int MixMaxBkRate(HotReg& hot, GridRate& grid, SNPRate& snp, RateSearch& rates,
                 DataLikMatrix& m, LikTable& table, OptSr& opt, WinWeight& win);
int MixMaxHotRate(Inter& cand, HotReg& hot, GridRate& grid, SNPRate& snp,
                  RateSearch& rates, DataLikMatrix& m, LikTable& table, OptSr& opt,
                  WinWeight& win);

void MixSetBkTags(HotReg& hot, GridRate& grid, SNPRate& snp, RateSearch& rates,
                  Loci& loci, DataLikMatrix& m, LikTable& table, OptSr& opt,
                  WinWeight& win);
// Steps of MixSetBkTags after the interval rates are ranked (intRate sorted
// ascending, intOrder their intervals): prints the coverage line, switching
// standard output to fixed notation with 3 decimals, tags the blocks of the
// intervals at or above the hot threshold, prints "Initializing complete.".
void ReportCoverageAndTag(HotReg& hot, const GridRate& grid, const SNPRate& snp,
                          const RateSearch& rates, const Loci& loci, const OptSr& opt,
                          const int* intRate, const int* intOrder);
void MixIniHotReg(HotReg& hot, GridRate& grid, SNPRate& snp, RateSearch& rates,
                  Loci& loci, DataLikMatrix& m, LikTable& table, OptSr& opt,
                  WinWeight& win);

// Sizes the per-block and slot arrays of a hot-region state for numGrid grid
// points and clears it.
void AllocHotReg(HotReg& hot, int numGrid);

int HotAvailable(Inter cand, HotReg& hot, GridRate& grid, SNPRate& snp);
void UpdateHr(HotReg& hot, NewHot& cand, int iter);

int LocGridSNP(int gridInd, Loci& loci, GridRate& grid);
void IniPossiHot(NewHot* cands, Loci& loci, WinWeight& win, GridRate& grid, OptSr& opt);
void AddOneHot(NewHot& cand, HotReg& work, GridRate& grid, SNPRate& snp,
               RateSearch& rates, DataLikMatrix& m, LikTable& table, OptSr& opt,
               WinWeight& win);
void EdgeCor(NewHot& cand, GridRate& grid, SNPRate& snp, WinWeight& win);
void CopyNewHot(NewHot& target, NewHot& source, RateSearch& rates);
int MaxdLikInd(HotReg& hot, NewHot* cands, WinWeight& win);

// Number of candidates of a grid: (numGrid - 1) * (maxHotLen - minHotLen + 1).
int NumCandidates(int numGrid, const WinWeight& win);

// Set-up of a search run: the banner, the grid and SNP rates with their
// lines, and the hot-region state sized to the grid.
void IniSearch(GridRate& grid, SNPRate& snp, HotReg& hot, Loci& loci, WinWeight& win);
// Copies the per-block arrays of the state into the working copy.
void RefreshWorkCopy(HotReg& work, const HotReg& hot);
// End of an iteration's sweep: chooses the best candidate, prints its result
// line and accepts (UpdateHr, iter + 1) or rejects it. Returns true when the
// search goes on with another iteration.
bool CloseIteration(HotReg& hot, NewHot* cands, GridRate& grid, WinWeight& win, int& iter);

// The hotspot search of one replicate; writes the results file. Returns
// false (with a message) when the results file cannot be written.
bool MixHot(RateSearch& rates, Loci& loci, DataLikMatrix& m, LikTable& table,
            WinWeight& win, HotReg& hot, OptSr& opt, FileNames& names);

#endif
