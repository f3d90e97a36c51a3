// The pair-curve stage at real sizes: the curve of each distinct pair
// configuration is computed once, and every pair refers to a table row or to
// a shared curve (4 bytes a pair). The curves are the ones CalHapLik and
// CalDipLik give, to the last bit.
#ifndef QUENZAR_FASTCURVES_H
#define QUENZAR_FASTCURVES_H

#include <string>

#include "records.h"
#include "report.h"

// Fills m (pairRow and curveSrc; pairConfig and pairLik only as the store of
// computed curves) for the selected sample. Returns false with a message for
// a pair that has no table row. With a pool, complete haplotypes have their
// pairs filled on its threads (the same rows).
class WorkPool;
bool FillPairCurves(DataLikMatrix& m, const Sequ& sel, const Loci& loci,
                    const LikTable& table, const int* sample, int nInd,
                    const double* lnfac, const std::string& file, const Console& con,
                    WorkPool* pool = nullptr);

#endif
