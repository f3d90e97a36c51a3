#include "fastsearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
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

// Saturated runs of pairs added a block at a time, to the same bit.
//
// Round to nearest: when a double a and the exact a + c lie in one binade
// [2^E, 2^(E+1)) of magnitude, whose spacing is u = 2^(E-52), a is a
// multiple of u and a + c rounds to a + u * round(c / u), the nearest
// multiple of u, unless c / u lies exactly halfway between two integers
// (then the even result, which depends on a, is taken). So adding the
// values c_1 .. c_k of a block one after the other to a gives a + u * S,
// S the sum of their rounded quotients, as long as every partial sum stays
// in the binade. With a and every c_k at most 0 the partial sums only grow
// in magnitude, so a final magnitude below 2^(E+1) - u keeps every exact
// partial sum inside, and a itself is at least 2^E.
//
// Pairs are cut into blocks of kTailBlock consecutive packed indices; per
// binade exponent, S of a block is computed on first use from the last
// values of its pairs' curves (the value every saturated pair adds), or
// marked unusable (a value above 0, one too large for the binade, or a
// halfway quotient). One scorer at a time.
const int kTailBlock = 64;
class TailSums {
 public:
  TailSums(const DataLikMatrix& m, const std::vector<double>& last)
      : m_(m), last_(last), numPair_(static_cast<long long>(m.pairRow.size())) {}

  // Adds the last values of the pairs of the block starting at packed index
  // p (a multiple of kTailBlock, the whole block saturated) to lik as
  // one-by-one additions would; false (lik unchanged) when that cannot be
  // shown.
  // Blocks added whole so far.
  long long Added() const { return added_; }

  bool AddBlock(long long p, double& lik) {
    if (!(lik < 0.0)) return false;
    // The binade of lik from its bits (a normal number in the range kept).
    uint64_t bits;
    std::memcpy(&bits, &lik, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    if (e < kMinExp || e > kMaxExp) return false;
    std::vector<long long>& sums = byExp_[e - kMinExp];
    if (sums.empty()) sums.assign(static_cast<size_t>(numPair_ / kTailBlock + 1), kUnknown);
    long long& sum = sums[static_cast<size_t>(p / kTailBlock)];
    if (sum == kUnknown) sum = BlockSum(p, e);
    if (sum == kUnusable) return false;
    const double u = PowerOfTwo(e - 52);
    const double next = lik + u * static_cast<double>(sum);
    if (!(next > -PowerOfTwo(e + 1) + u)) return false;
    lik = next;
    ++added_;
    return true;
  }

 private:
  static constexpr long long kUnknown = std::numeric_limits<long long>::max();
  static constexpr long long kUnusable = std::numeric_limits<long long>::min();
  // Binades of likelihood totals that blocks are summed for.
  static const int kMinExp = 8, kMaxExp = 900;

  // 2^k for a normal power (-1022 .. 1023), from its bits.
  static double PowerOfTwo(int k) {
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  long long BlockSum(long long p, int e) const {
    const double scale = PowerOfTwo(52 - e);
    const double largest = PowerOfTwo(e - 1);
    long long sum = 0;
    for (long long q = p; q < p + kTailBlock; ++q) {
      const double c = last_[static_cast<size_t>(m_.pairRow[static_cast<size_t>(q)])];
      if (!(c <= 0.0) || -c > largest) return kUnusable;
      const double r = c * scale;  // exact: a power of two
      const double whole = std::nearbyint(r);
      if (std::fabs(r - std::trunc(r)) == 0.5) return kUnusable;
      sum += static_cast<long long>(whole);
    }
    return sum;
  }

  const DataLikMatrix& m_;
  const std::vector<double>& last_;
  const long long numPair_;
  long long added_ = 0;
  std::vector<long long> byExp_[kMaxExp - kMinExp + 1];
};

// WholeRegLik with the same additions in the same order. The interval
// values are not negative, so along a row of pairs (i, j), j ascending, the
// running total never falls; once it passes the last grid rate, every
// later pair of the row reads the last value of its curve, which last
// holds by curve (last[c] = the last value of curve c): those pairs are
// added from it without the reading, whole blocks of them through tails
// when it is given. Values with a negative entry are summed as
// WholeRegLik sums them.
double SaturatingWholeRegLik(const double* values, const DataLikMatrix& m, const LikTable& table,
                             const std::vector<double>& last, TailSums* tails = nullptr) {
  const int n = m.numSnp;
  for (int k = 0; k + 1 < n; ++k)
    if (!(values[k] >= 0.0)) return WholeRegLik(values, m, table);
  const CurveReader read(table);
  const double top = read.top, step = read.step;
  const int numRate = m.numRate;
  const double* lastOf = last.data();
  double lik = 0.0;
  for (int i = 0; i + 1 < n; ++i) {
    double total = 0.0;
    const long long rowStart = PairIndex(i, i + 1, n);
    const int* row = m.pairRow.data() + rowStart;
    const int len = n - 1 - i;
    int k = 0;
    for (; k < len; ++k) {
      total += values[i + k];
      if (total > top) break;
      // CurveReader's value for a total from 0 to the last grid rate.
      const double* y = m.curveSrc + static_cast<long long>(row[k]) * numRate;
      const double u = total / step;
      const int g = static_cast<int>(u);
      lik += g >= numRate - 1 ? y[numRate - 1] : y[g] + (u - g) * (y[g + 1] - y[g]);
    }
    if (tails != nullptr) {
      while (k < len) {
        const long long p = rowStart + k;
        if (p % kTailBlock == 0 && k + kTailBlock <= len && tails->AddBlock(p, lik)) {
          k += kTailBlock;
          continue;
        }
        lik += lastOf[row[k]];
        ++k;
      }
    }
    for (; k < len; ++k) lik += lastOf[row[k]];
  }
  return lik;
}

// The last value of every curve at m.curveSrc.
std::vector<double> LastValues(const DataLikMatrix& m, int numCurve) {
  std::vector<double> last(static_cast<size_t>(numCurve));
  for (int c = 0; c < numCurve; ++c)
    last[static_cast<size_t>(c)] = m.curveSrc[static_cast<size_t>(c) * m.numRate + m.numRate - 1];
  return last;
}

}  // namespace

double FastWholeRegLik(const double* values, const DataLikMatrix& m, const LikTable& table,
                       long long* blocksOut) {
  const std::vector<double> last = LastValues(m, NumCurves(m, table));
  TailSums tails(m, last);
  const double lik = SaturatingWholeRegLik(values, m, table, last, &tails);
  if (blocksOut != nullptr) *blocksOut = tails.Added();
  return lik;
}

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
  const std::vector<double> last = LastValues(m, numCurve);
  TailSums tails(m, last);  // for the scores on this thread
  // Block caches of the scorers on the pool's threads, kept between batches.
  std::vector<std::unique_ptr<TailSums>> spare;
  std::mutex spareMutex;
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
      const int row = m.pairRow[PairIndex(i, j, n)];
      // Past the last grid rate the largest value from there on is the
      // curve's last one.
      if (total > top) return last[static_cast<size_t>(row)];
      const double q = total / step;
      const int k = q < numRate - 1 ? static_cast<int>(q) : numRate - 1;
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
        known[static_cast<size_t>(x)] = SaturatingWholeRegLik(values.data(), m, table, last, &tails);
      } else {
        pool->Loop(static_cast<long long>(batch.size()), 1, [&](long long b, long long e) {
          // A block cache of its own for each scorer at work.
          std::unique_ptr<TailSums> own;
          {
            std::lock_guard<std::mutex> hold(spareMutex);
            if (!spare.empty()) {
              own = std::move(spare.back());
              spare.pop_back();
            }
          }
          if (!own) own.reset(new TailSums(m, last));
          std::vector<double> v(static_cast<size_t>(n - 1));
          for (long long k = b; k < e; ++k) {
            const int y = batch[static_cast<size_t>(k)];
            for (int i = 0; i + 1 < n; ++i) v[i] = (loci.pos[i + 1] - loci.pos[i]) * rates.trialRate[y];
            known[static_cast<size_t>(y)] = SaturatingWholeRegLik(v.data(), m, table, last, own.get());
          }
          std::lock_guard<std::mutex> hold(spareMutex);
          spare.push_back(std::move(own));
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

// The set-up's window rates: BestConstantRate of every window [i, i + w]
// (w = opt.tagSpan) of SNPs. A pair's value at a trial rate is the same in
// every window that holds it (its total sums the same interval values from
// its first SNP on), so a run of consecutive windows reads each pair once a
// trial and every window adds its pairs' values in BestConstantRate's
// order, choosing as it chooses.
void FastWindowRates(int* local, const RateSearch& rates, const Loci& loci, const DataLikMatrix& m,
                     const LikTable& table, const OptSr& opt, WorkPool* pool) {
  const int n = loci.numSnp;
  const int w = opt.tagSpan;
  const int numWin = n - w;
  const int numTrial = rates.numTrial;
  auto fitRun = [&](long long first, long long last) {
    const CurveReader read(table);
    // SNPs a .. c of the windows first .. last-1; the value of pair (i, i + d)
    // at trial t at ((i - a) * w + d - 1) * numTrial + t.
    const int a = static_cast<int>(first);
    const int c = static_cast<int>(last) - 1 + w;
    std::vector<double> value(static_cast<size_t>(c - a + 1) * w * numTrial);
    std::vector<double> work(static_cast<size_t>(c - a + 1));
    for (int t = 0; t < numTrial; ++t) {
      for (int k = a; k < c; ++k) work[k - a] = (loci.pos[k + 1] - loci.pos[k]) * rates.trialRate[t];
      for (int i = a; i < c; ++i) {
        double total = 0.0;
        for (int d = 1; d <= w && i + d <= c; ++d) {
          total += work[i + d - 1 - a];
          value[(static_cast<size_t>(i - a) * w + d - 1) * numTrial + t] =
              read(total, PairCurve(m, i, i + d));
        }
      }
    }
    for (int s = a; s < static_cast<int>(last); ++s) {
      int best = 0;
      double bestLik = 0.0;
      for (int t = 0; t < numTrial; ++t) {
        double lik = 0.0;
        for (int i = s; i < s + w; ++i)
          for (int j = i + 1; j <= s + w; ++j)
            lik += value[(static_cast<size_t>(i - a) * w + (j - i) - 1) * numTrial + t];
        if (t == 0 || lik > bestLik) {
          best = t;
          bestLik = lik;
        }
      }
      local[s] = best;
    }
  };
  if (pool != nullptr) {
    pool->Loop(numWin, 64, fitRun);
  } else {
    for (long long k = 0; k < numWin; k += 64) fitRun(k, std::min<long long>(numWin, k + 64));
  }
}

double FastFitterBytesPerCandidate() {
  return static_cast<double>(WindowTerms::FitBytes() + BackgroundSums::FitBytes());
}

SearchFitter MakeFastFitter(RateSearch& rates, Loci& loci, DataLikMatrix& m, const LikTable& table,
                            WinWeight& win, OptSr& opt, GridRate& grid, SNPRate& snp,
                            WorkPool* pool) {
  auto caches = std::make_shared<FastCaches>(rates, m, table, win, opt, grid, snp);
  caches->bk.SetPool(pool);
  caches->bk.KeepFits(win.minHotLen, win.maxHotLen);
  SearchFitter f;
  f.pool = pool;
  f.concurrentFit = true;
  f.windowRates = [&, pool](int* local) { FastWindowRates(local, rates, loci, m, table, opt, pool); };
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
