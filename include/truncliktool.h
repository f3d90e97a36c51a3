// The windowed, weighted composite log-likelihood, and the block grid with
// its per-interval accumulated rates.
#ifndef QUENZAR_TRUNCLIKTOOL_H
#define QUENZAR_TRUNCLIKTOOL_H

#include <ostream>

#include "records.h"

// Position tolerance, in locs-file units, wherever grid points and SNP
// positions are compared.
const double kPosEps = 0.0005;

// Sum over the pairs i < j <= i + winLen inside [start, end] of
// wt[j-i-1] times the pair's curve at its rate, i ascending then j.
double TruncRegLik(const double* values, const Inter& range, const DataLikMatrix& m,
                   const LikTable& table, const WinWeight& win);
double TruncWholeRegLik(const double* values, const DataLikMatrix& m,
                        const LikTable& table, const WinWeight& win);

// Sets gridLen and numGrid: blocks of gridLen from the first SNP on, the
// last grid point at or beyond the last SNP less the tolerance.
void CalNumGrid(GridRate& grid, const Loci& loci, const WinWeight& win);
// Fills gridPos (sized numGrid) and prints the grid summary.
void IniGrid(GridRate& grid, const Loci& loci, const WinWeight& win, std::ostream& out);
// Copies the SNP positions (snpPos sized numSnp) and prints its lines.
void IniSNPRate(SNPRate& snp, const Loci& loci, std::ostream& out);
// Recomputes accRate from the block rates.
void GridRate2SNPaRate(const GridRate& grid, SNPRate& snp, const RateSearch& rates);

// Accumulated rate of interval i (between pos[i] and pos[i+1]) when block b
// has the rate rateOf(b) per unit of length: the arithmetic of
// GridRate2SNPaRate for one interval.
template <class RateOf>
inline double AccRateWith(const GridRate& grid, const double* pos, int i, const RateOf& rateOf) {
  const double g0 = grid.gridPos[0];
  const double len = grid.gridLen;
  const int lastBlock = grid.numGrid - 2;
  const double x = pos[i], y = pos[i + 1];
  int k = static_cast<int>((x - g0) / len);
  if (k > lastBlock) k = lastBlock;
  int j = static_cast<int>((y - g0) / len);
  if (g0 + j * len > y - kPosEps) --j;
  if (j > lastBlock) j = lastBlock;
  if (j <= k) return (y - x) * rateOf(k);
  double s = (grid.gridPos[k + 1] - x) * rateOf(k);
  for (int b = k + 1; b < j; ++b) s += len * rateOf(b);
  s += (y - grid.gridPos[j]) * rateOf(j);
  return s;
}

// Accumulated rate of interval i under the block rates rateInd (indices
// into trialRate).
double AccRateOf(const GridRate& grid, const double* pos, const int* rateInd,
                 const double* trialRate, int i);

// The blocks whose rates interval i takes: first .. last.
void IntervalBlocks(const GridRate& grid, const double* pos, int i, int& first, int& last);

// accRate of the intervals first .. last only, with the same arithmetic.
void GridRate2SNPaRateRange(const GridRate& grid, SNPRate& snp,
                            const RateSearch& rates, int first, int last);

#endif
