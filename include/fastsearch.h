// The fitter of the hotspot search at real sizes. It makes the same choices
// as the straightforward one (MakePlainFitter), but reuses what does not
// change between candidates and trials:
// - background fits: BackgroundSums (bkcache.h);
// - hotspot fits: WindowTerms (wincache.h);
// - upward trials of the whole-region rate that a bound proves cannot win
//   are not evaluated.
#ifndef QUENZAR_FASTSEARCH_H
#define QUENZAR_FASTSEARCH_H

#include <vector>

#include "mixliktool.h"
#include "records.h"

class WorkPool;

// The best uniform rate of the whole region, as MixAverWholeRegRate finds
// it, with upward trials skipped when they provably cannot win. numCurve:
// the number of curves at m.curveSrc. The trials the search has told it
// will ask next are scored with the one it asks for, several in one pass
// over the pairs; with a pool, on its threads, with the trials the search
// may ask for next as well (the same scores and choice).
int FastAverWholeRegRate(RateSearch& rates, Loci& loci, DataLikMatrix& m, const LikTable& table,
                         OptSr& opt, int numCurve, WorkPool* pool = nullptr);

// WholeRegLik of the interval values, to the bit (the same additions in the
// same order), reading each saturated pair (one whose total passes the last
// grid rate) from its curve's last value and adding whole blocks of them at
// once where that provably gives the same sum (see fastsearch.cpp).
// blocksOut, when given, receives the number of blocks added whole.
double FastWholeRegLik(const double* values, const DataLikMatrix& m, const LikTable& table,
                       long long* blocksOut = nullptr);
// FastWholeRegLik of several trials' interval values in one pass over the
// pairs, each to the bit; blocksOut receives the blocks added whole by all.
std::vector<double> FastWholeRegLiks(const std::vector<const double*>& values, const DataLikMatrix& m,
                                     const LikTable& table, long long* blocksOut = nullptr);

// Memory the fast fitter keeps for each candidate of the search (the
// records of its last fits), in bytes.
double FastFitterBytesPerCandidate();

// The fitter over the grid and SNP rates of a run; its caches live as long
// as the returned record's functions. With a pool, its fits may run on
// several threads at once (concurrentFit) and the set-up's fits use the
// pool's threads; the choices are the same.
SearchFitter MakeFastFitter(RateSearch& rates, Loci& loci, DataLikMatrix& m, const LikTable& table,
                            WinWeight& win, OptSr& opt, GridRate& grid, SNPRate& snp,
                            WorkPool* pool = nullptr);

#endif
