#include "regliktool.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

double ReadsBetweenGridPoints(const CurveReader& read) {
  if (read.n < 2 || !(read.top > 0.0) || !(read.step > 0.0)) return 0.0;
  double sat = std::nextafter(read.top, std::numeric_limits<double>::infinity());
  double t = read.top;
  for (int steps = 0; t / read.step >= read.n - 1; ++steps) {
    if (steps == 64) return 0.0;
    sat = t;
    t = std::nextafter(t, 0.0);
  }
  return sat;
}

double SumRate2SNP(const double* values, Inter& range) {
  if (range.start > range.end) std::swap(range.start, range.end);
  double s = 0.0;
  for (int k = range.start; k < range.end; ++k) s += values[k];
  return s;
}

double RegLik(const double* values, const Inter& range, const DataLikMatrix& m,
              const LikTable& table) {
  const CurveReader read(table);
  const int n = m.numSnp;
  double lik = 0.0;
  for (int i = range.start; i < range.end; ++i) {
    double total = 0.0;
    // The rows of the pairs (i, j) lie one after the other.
    const int* row = m.pairRow.data() + PairIndex(i, i + 1, n);
    for (int j = i + 1; j <= range.end; ++j) {
      total += values[j - 1];
      lik += read(total, m.curveSrc + static_cast<long long>(row[j - i - 1]) * m.numRate);
    }
  }
  return lik;
}

double WholeRegLik(const double* values, const DataLikMatrix& m, const LikTable& table) {
  Inter all = {0, m.numSnp - 1};
  return RegLik(values, all, m, table);
}

int BestConstantRate(const Inter& range, const RateSearch& rates, const Loci& loci,
                     const DataLikMatrix& m, const LikTable& table, double* work,
                     int fillFirst, int fillLast) {
  // RegLik at every trial rate, with the range's curves looked up once.
  const CurveReader read(table);
  std::vector<const double*> curves;
  for (int i = range.start; i < range.end; ++i)
    for (int j = i + 1; j <= range.end; ++j) curves.push_back(PairCurve(m, i, j));
  int best = 0;
  double bestLik = 0.0;
  for (int t = 0; t < rates.numTrial; ++t) {
    for (int k = fillFirst; k <= fillLast; ++k)
      work[k] = (loci.pos[k + 1] - loci.pos[k]) * rates.trialRate[t];
    double lik = 0.0;
    size_t p = 0;
    for (int i = range.start; i < range.end; ++i) {
      double total = 0.0;
      for (int j = i + 1; j <= range.end; ++j) {
        total += work[j - 1];
        lik += read(total, curves[p++]);
      }
    }
    if (t == 0 || lik > bestLik) {
      best = t;
      bestLik = lik;
    }
  }
  return best;
}

int AverRegRate(const Inter& range, const RateSearch& rates, const Loci& loci,
                const DataLikMatrix& m, const LikTable& table) {
  std::vector<double> work(m.numSnp > 1 ? m.numSnp - 1 : 0);
  return BestConstantRate(range, rates, loci, m, table, work.data(), 0, m.numSnp - 2);
}
