// The hotspot search and the pair-curve stage at real sizes.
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
// - the copy rule finds its source in constant time.
// FillPairCurves computes the curve of each distinct configuration once and
// lets pairs refer to table rows or shared curves (a few bytes per pair).
#ifndef QUENZAR_FASTSEARCH_H
#define QUENZAR_FASTSEARCH_H

#include <string>

#include "records.h"

bool FastMixHot(RateSearch& rates, Loci& loci, DataLikMatrix& m, LikTable& table,
                WinWeight& win, HotReg& hot, OptSr& opt, FileNames& names);

// Fills m (pairRow and curveSrc; pairConfig and pairLik only as the store of
// computed curves) for the selected sample. Returns false with a message for
// a pair that has no table row.
bool FillPairCurves(DataLikMatrix& m, const Sequ& sel, const Loci& loci,
                    const LikTable& table, const int* sample, int nInd,
                    const double* lnfac, const std::string& file);

// Reports, naming the file, a SNP pair that has no row in the lookup table.
void ReportPairWithoutRow(const std::string& file, const Loci& loci, int i, int j);

#endif
