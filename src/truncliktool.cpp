#include "truncliktool.h"

#include <ostream>

#include "regliktool.h"

double TruncRegLik(const double* values, const Inter& range, const DataLikMatrix& m,
                   const LikTable& table, const WinWeight& win) {
  double lik = 0.0;
  for (int i = range.start; i < range.end; ++i) {
    double total = 0.0;
    for (int d = 1; d <= win.winLen && i + d <= range.end; ++d) {
      total += values[i + d - 1];
      lik += win.wt[d - 1] * LikCont(total, PairCurve(m, i, i + d), table);
    }
  }
  return lik;
}

double TruncWholeRegLik(const double* values, const DataLikMatrix& m,
                        const LikTable& table, const WinWeight& win) {
  Inter all = {0, m.numSnp - 1};
  return TruncRegLik(values, all, m, table, win);
}

void CalNumGrid(GridRate& grid, const Loci& loci, const WinWeight& win) {
  const double first = loci.pos[0];
  const double last = loci.pos[loci.numSnp - 1];
  const double len = win.gridLen;
  grid.gridLen = len;
  int a = static_cast<int>((last - first) / len);
  grid.numGrid = last > first + a * len + kPosEps ? a + 2 : a + 1;
}

void IniGrid(GridRate& grid, const Loci& loci, const WinWeight& /*win*/, std::ostream& out) {
  out << std::endl << "Initializing grid rate..." << std::endl;
  const double first = loci.pos[0];
  for (int i = 0; i < grid.numGrid; ++i) grid.gridPos[i] = grid.gridLen * i + first;
  out << "OK!" << std::endl;
  out << "Number of grid = " << grid.numGrid
            << ", each with length = " << grid.gridLen << std::endl;
  out << "Their positions are from " << grid.gridPos[0] << " to "
            << grid.gridPos[grid.numGrid - 1] << "." << std::endl;
}

void IniSNPRate(SNPRate& snp, const Loci& loci, std::ostream& out) {
  out << std::endl << "Initializing SNP rate..." << std::endl;
  for (int i = 0; i < snp.numSnp; ++i) snp.snpPos[i] = loci.pos[i];
  out << "OK!" << std::endl;
}

double AccRateOf(const GridRate& grid, const double* pos, const int* rateInd,
                 const double* trialRate, int i) {
  return AccRateWith(grid, pos, i, [&](int b) { return trialRate[rateInd[b]]; });
}

void IntervalBlocks(const GridRate& grid, const double* pos, int i, int& first, int& last) {
  const double g0 = grid.gridPos[0];
  const double len = grid.gridLen;
  const int lastBlock = grid.numGrid - 2;
  int k = static_cast<int>((pos[i] - g0) / len);
  if (k > lastBlock) k = lastBlock;
  int j = static_cast<int>((pos[i + 1] - g0) / len);
  if (g0 + j * len > pos[i + 1] - kPosEps) --j;
  if (j > lastBlock) j = lastBlock;
  first = k;
  last = j > k ? j : k;
}

void GridRate2SNPaRateRange(const GridRate& grid, SNPRate& snp,
                            const RateSearch& rates, int first, int last) {
  for (int i = first; i <= last; ++i)
    snp.accRate[i] = AccRateOf(grid, snp.snpPos.data(), grid.rateInd.data(),
                               rates.trialRate.data(), i);
}

void GridRate2SNPaRate(const GridRate& grid, SNPRate& snp, const RateSearch& rates) {
  GridRate2SNPaRateRange(grid, snp, rates, 0, snp.numSnp - 2);
}
