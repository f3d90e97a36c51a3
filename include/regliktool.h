// The full pairwise composite log-likelihood of a range of SNPs and the best
// constant rate of a range.
//
// Interval values: numSnp - 1 doubles, entry k the amount of recombination
// between SNP k and SNP k+1 (a population rate of the table's grid); a pair
// i < j is read at the sum of entries i .. j-1.
#ifndef QUENZAR_REGLIKTOOL_H
#define QUENZAR_REGLIKTOOL_H

#include "records.h"

// Packed index of the pair i < j among n SNPs.
inline long long PairIndex(int i, int j, int n) {
  return static_cast<long long>(i) * n + j - (static_cast<long long>(i) + 1) * (i + 2) / 2;
}

// Curve of the pair i < j.
inline const double* PairCurve(const DataLikMatrix& m, int i, int j) {
  return m.curveSrc +
         static_cast<long long>(m.pairRow[PairIndex(i, j, m.numSnp)]) * m.numRate;
}

// Sum of the interval values start .. end-1 (ascending); exchanges the two
// fields of range first when start > end.
double SumRate2SNP(const double* values, Inter& range);

// The curve y read at rate x by linear interpolation on the table's uniform
// grid; below 0 and above the last grid rate the end values. Inline: it is
// the innermost operation of every likelihood.
inline double LikCont(double x, const double* y, const LikTable& table) {
  const int n = table.numRate;
  const double m = table.rateGrid[n - 1];
  if (x < 0) return y[0];
  if (x > m) return y[n - 1];
  double u = x / (m / (n - 1));
  int k = static_cast<int>(u);
  if (k >= n - 1) return y[n - 1];
  return y[k] + (u - k) * (y[k + 1] - y[k]);
}

// LikCont with the table's grid read once: the same values to the last bit
// (the same operations on the same operands), for loops over many pairs.
struct CurveReader {
  int n;        // grid rates
  double top;   // the last grid rate
  double step;  // top / (n - 1), as LikCont computes it
  explicit CurveReader(const LikTable& table)
      : n(table.numRate), top(table.rateGrid[table.numRate - 1]),
        step(table.rateGrid[table.numRate - 1] / (table.numRate - 1)) {}
  double operator()(double x, const double* y) const {
    if (x < 0) return y[0];
    if (x > top) return y[n - 1];
    double u = x / step;
    int k = static_cast<int>(u);
    if (k >= n - 1) return y[n - 1];
    return y[k] + (u - k) * (y[k + 1] - y[k]);
  }
};

// The bound below which CurveReader reads between two grid points: totals
// from 0 to below it read between grid points g and g + 1, g at most
// numRate - 2; from it on, a curve's last value (past the last grid rate,
// or where the total's quotient by the grid step already reaches the last
// grid point, within a few units in the last place of the last rate: the
// quotient grows with the total). 0 when that bound cannot be found.
double ReadsBetweenGridPoints(const CurveReader& read);

// Sum over every pair i < j inside [start, end] of the pair's curve at its
// rate, in row-major order; 0 when start >= end.
double RegLik(const double* values, const Inter& range, const DataLikMatrix& m,
              const LikTable& table);
double WholeRegLik(const double* values, const DataLikMatrix& m, const LikTable& table);

// Trial-rate index of the best constant rate of the SNP range (exhaustive;
// the lowest index wins ties).
int AverRegRate(const Inter& range, const RateSearch& rates, const Loci& loci,
                const DataLikMatrix& m, const LikTable& table);

// AverRegRate with the caller's work array (numSnp - 1 entries), filling
// only the intervals fillFirst .. fillLast at each trial rate; those must
// include the range's intervals.
int BestConstantRate(const Inter& range, const RateSearch& rates, const Loci& loci,
                     const DataLikMatrix& m, const LikTable& table, double* work,
                     int fillFirst, int fillLast);

#endif
