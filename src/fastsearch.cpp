#include "fastsearch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bkcache.h"
#include "regliktool.h"
#include "wincache.h"
#include "workpool.h"

namespace {

// Number of curves at m.curveSrc: the table's rows, or the fast store.
int NumCurves(const DataLikMatrix& m, const LikTable& table) {
  if (m.curveSrc == table.configLik.data()) return table.numConfig;
  return static_cast<int>(m.pairLik.size() / table.numRate);
}

}  // namespace

// The whole-region uniform rate, as MixAverWholeRegRate finds it, with
// upward trials skipped when they provably cannot win. For rates at or
// above x0 every pair's total is at least its total at x0 (the interval
// values and their running sums grow with the rate), so each pair reads its
// curve at or beyond the grid point it reads at x0, and the largest value of
// the curve from that grid point on bounds the pair's term. The sum of those
// maxima, with a margin for every rounding of both sums, bounds the score of
// every rate from x0 up; once it lies below the best score so far, none of
// those rates can replace the best, and the search goes on without them.
int FastAverWholeRegRate(RateSearch& rates, Loci& loci, DataLikMatrix& m, const LikTable& table,
                         OptSr& opt, int numCurve, WorkPool* pool) {
  const int n = m.numSnp;
  const int numRate = table.numRate;
  const double top = table.rateGrid[numRate - 1];
  const double step = top / (numRate - 1);
  std::vector<double> values(n - 1);
  auto fill = [&](int x) {
    for (int i = 0; i + 1 < n; ++i) values[i] = (loci.pos[i + 1] - loci.pos[i]) * rates.trialRate[x];
  };
  // Largest value of each curve from grid point k on.
  std::vector<double> sufMax;
  double bound = 0.0, margin = 0.0;
  bool haveBound = false;
  auto makeBound = [&](int x0) {
    sufMax.resize(static_cast<size_t>(numCurve) * numRate);
    std::vector<double> curveMaxAbs(static_cast<size_t>(numCurve), 0.0);
    auto suffixMaxima = [&](long long c0, long long c1) {
      for (long long c = c0; c < c1; ++c) {
        const double* y = m.curveSrc + static_cast<size_t>(c) * numRate;
        double* s = sufMax.data() + static_cast<size_t>(c) * numRate;
        s[numRate - 1] = y[numRate - 1];
        for (int k = numRate - 2; k >= 0; --k) s[k] = std::max(y[k], s[k + 1]);
        double a = 0.0;
        for (int k = 0; k < numRate; ++k) a = std::max(a, std::fabs(y[k]));
        curveMaxAbs[static_cast<size_t>(c)] = a;
      }
    };
    if (pool != nullptr) {
      pool->Loop(numCurve, 256, suffixMaxima);
    } else {
      suffixMaxima(0, numCurve);
    }
    double maxAbs = 0.0;
    for (double a : curveMaxAbs) maxAbs = std::max(maxAbs, a);
    fill(x0);
    double u = 0.0, absSum = 0.0;
    long long terms = 0;
    // The bound of each pair: the largest value of its curve from the grid
    // point it reads at x0 on.
    auto pairBound = [&](int i, int j, double total) {
      int k = numRate - 1;
      if (!(total > top)) {
        double q = total / step;
        k = q < numRate - 1 ? static_cast<int>(q) : numRate - 1;
      }
      const int row = m.pairRow[PairIndex(i, j, n)];
      return sufMax[static_cast<size_t>(row) * numRate + k];
    };
    OrderedRows(
        pool, n - 1, [&](int i) { return static_cast<long long>(n - 1 - i); },
        [&](int i, double* out) {
          double total = 0.0;
          for (int j = i + 1; j < n; ++j) {
            total += values[j - 1];
            out[j - i - 1] = pairBound(i, j, total);
          }
        },
        [&](int r0, int r1, const double* t) {
          long long k = 0;
          for (int i = r0; i < r1; ++i) {
            for (int j = i + 1; j < n; ++j) {
              const double b = t[k++];
              u += b;
              absSum += std::fabs(b);
              ++terms;
            }
          }
        });
    // Each interpolated term may exceed its two grid values by a few units
    // in the last place, and each of the two sums rounds at every addition.
    const double eps = std::ldexp(1.0, -52);
    const double nt = static_cast<double>(terms);
    margin = 2.0 * eps * nt * (absSum + nt * maxAbs) + 8.0 * eps * maxAbs * nt + 1e-9;
    bound = u;
    haveBound = true;
  };
  const int c0 = opt.startRateInd;
  // The bound covers every rate from c0 + 1 up, whatever the best so far is.
  auto cannotBeat = [&](int x, double bestScore) {
    if (x <= c0) return false;
    if (!haveBound) makeBound(c0 + 1);
    return bound + margin < bestScore;
  };
  // Scores are computed ahead: when the search asks for one, the trials it
  // may ask for next (in its order: c0 - s, then c0 + s, less the upward
  // ones the bound already rules out) are computed with it, one a thread,
  // as many as the pool has threads idle. Each is WholeRegLik of its own
  // trial, so the scores, and the choice, are those of one trial at a time.
  std::vector<double> known(static_cast<size_t>(rates.numTrial), 0.0);
  std::vector<char> have(static_cast<size_t>(rates.numTrial), 0);
  bool anyAsked = false;
  double bestAsked = 0.0;
  auto trialAt = [&](long long pos) { return pos % 2 == 1 ? c0 - (pos + 1) / 2 : c0 + pos / 2; };
  auto score = [&](int x) {
    if (!have[static_cast<size_t>(x)]) {
      std::vector<int> batch{x};
      const int room = pool != nullptr ? std::min(pool->IdleHelpers(), rates.numTrial) : 0;
      if (room > 0) {
        if (!haveBound) makeBound(c0 + 1);
        long long pos = x == c0 ? 0 : x < c0 ? 2LL * (c0 - x) - 1 : 2LL * (x - c0);
        for (++pos; pos <= 2LL * rates.numTrial && static_cast<int>(batch.size()) <= room; ++pos) {
          const int y = trialAt(pos);
          if (y < 0 || y >= rates.numTrial || have[static_cast<size_t>(y)]) continue;
          if (y > c0 && anyAsked && bound + margin < bestAsked) continue;
          batch.push_back(y);
        }
      }
      if (batch.size() == 1) {
        fill(x);
        known[static_cast<size_t>(x)] = WholeRegLik(values.data(), m, table);
      } else {
        pool->Loop(static_cast<long long>(batch.size()), 1, [&](long long b, long long e) {
          std::vector<double> v(static_cast<size_t>(n - 1));
          for (long long k = b; k < e; ++k) {
            const int y = batch[static_cast<size_t>(k)];
            for (int i = 0; i + 1 < n; ++i) v[i] = (loci.pos[i + 1] - loci.pos[i]) * rates.trialRate[y];
            known[static_cast<size_t>(y)] = WholeRegLik(v.data(), m, table);
          }
        });
      }
      for (int y : batch) have[static_cast<size_t>(y)] = 1;
    }
    const double v = known[static_cast<size_t>(x)];
    if (!anyAsked || v > bestAsked) bestAsked = v;
    anyAsked = true;
    return v;
  };
  return OutwardSearch(c0, rates.numTrial, opt.maxFail, score, cannotBeat);
}

namespace {

// The caches of one search run.
struct FastCaches {
  BackgroundSums bk;
  WindowTerms terms;
  FastCaches(RateSearch& rates, DataLikMatrix& m, const LikTable& table, WinWeight& win, OptSr& opt,
             GridRate& grid, SNPRate& snp)
      : bk(SearchRefs{rates, m, table, win, opt, grid, snp}),
        terms(SearchRefs{rates, m, table, win, opt, grid, snp}) {}
};

}  // namespace

SearchFitter MakeFastFitter(RateSearch& rates, Loci& loci, DataLikMatrix& m, const LikTable& table,
                            WinWeight& win, OptSr& opt, GridRate& grid, SNPRate& snp,
                            WorkPool* pool) {
  auto caches = std::make_shared<FastCaches>(rates, m, table, win, opt, grid, snp);
  caches->bk.SetPool(pool);
  SearchFitter f;
  f.pool = pool;
  f.concurrentFit = true;
  f.wholeRegionRate = [&, pool]() {
    return FastAverWholeRegRate(rates, loci, m, table, opt, NumCurves(m, table), pool);
  };
  f.stateChanged = [caches](const HotReg& hot) {
    caches->bk.SetState(hot);
    caches->terms.SetState(hot);
  };
  f.stateBkRate = [caches](const HotReg&) { return caches->bk.StateBkRate(); };
  // Reads the caches and writes only the candidate: safe on several
  // threads at once.
  f.fit = [&, caches](NewHot& cand, const HotReg&) {
    int firstBk = -1;
    cand.bkRateInd = caches->bk.CandBkRate(cand.inter.start, cand.inter.end, firstBk);
    cand.hotRateInd = caches->terms.CandHotRate(cand, cand.bkRateInd, firstBk >= 0, cand.dLik);
    EdgeCor(cand, grid, snp, win);
  };
  return f;
}
