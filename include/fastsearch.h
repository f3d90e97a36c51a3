// The hotspot search at real sizes.
//
// FastMixHot makes the same decisions and prints the same transcript and
// results file as MixHot, but reuses what does not change between
// candidates and trials:
// - background fits: the likelihood of every background segment at every
//   trial rate, with its prefix and suffix sums, is computed once and shared
//   by all candidates (a candidate only cuts one segment in two);
// - hotspot fits: only the windowed pairs that span the candidate's
//   intervals are read again; the rest of the region cancels out of every
//   comparison and of the gain;
// - upward trials of the whole-region rate that a bound proves cannot win
//   are not evaluated;
// - the copy rule finds its source in constant time.
#ifndef QUENZAR_FASTSEARCH_H
#define QUENZAR_FASTSEARCH_H

#include "records.h"

bool FastMixHot(RateSearch& rates, Loci& loci, DataLikMatrix& m, LikTable& table,
                WinWeight& win, HotReg& hot, OptSr& opt, FileNames& names);

#endif
