// The search's state as its caches read it: one record of references that
// the background sums (bkcache.h) and the window terms (wincache.h) share.
#ifndef QUENZAR_SEARCHREFS_H
#define QUENZAR_SEARCHREFS_H

#include "records.h"

// Not owned: everything referred to stays alive, and the grid and SNP
// positions unchanged, while a cache holding the record is in use.
struct SearchRefs {
  const RateSearch& rates;
  const DataLikMatrix& m;
  const LikTable& table;
  const WinWeight& win;
  const OptSr& opt;
  const GridRate& grid;
  const SNPRate& snp;
};

#endif
