#include "fastsearch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "binadesum.h"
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

// Saturated runs of pairs added a block at a time, to the same bit (see
// binadesum.h).
//
// Pairs are cut into blocks of kTailBlock consecutive packed indices; per
// binade exponent, S of a block is computed on first use from the last
// values of its pairs' curves (the value every saturated pair adds), or
// marked unusable. Shared by every scorer of a search, on any thread at
// once: a block's S is a function of the block and the exponent alone, so
// two threads that compute it at once store the same value.
const int kTailBlock = 64;
class TailSums {
 public:
  TailSums(const DataLikMatrix& m, const std::vector<double>& last)
      : m_(m), last_(last), numPair_(static_cast<long long>(m.pairRow.size())) {
    for (auto& b : byExp_) b.store(nullptr, std::memory_order_relaxed);
  }

  // Adds the last values of the pairs of the block starting at packed index
  // p (a multiple of kTailBlock, the whole block saturated) to lik as
  // one-by-one additions would; false (lik unchanged) when that cannot be
  // shown.
  bool AddBlock(long long p, double& lik) {
    if (!(lik < 0.0)) return false;
    const int e = binadesum::ExponentOf(lik);
    if (e < kMinExp || e > kMaxExp) return false;
    std::atomic<long long>* sums = byExp_[e - kMinExp].load(std::memory_order_acquire);
    if (sums == nullptr) sums = Make(e - kMinExp);
    return binadesum::AddRun(lik, e, SumOf(sums, p, e));
  }

  // Computes S of the block at p in binade e ahead, when it is unknown
  // (nothing for a binade the sums are not kept for).
  void Warm(long long p, int e) {
    if (e < kMinExp || e > kMaxExp) return;
    std::atomic<long long>* sums = byExp_[e - kMinExp].load(std::memory_order_acquire);
    if (sums == nullptr) sums = Make(e - kMinExp);
    SumOf(sums, p, e);
  }

 private:
  static constexpr long long kUnknown = std::numeric_limits<long long>::max();
  // S of the block at p in binade e, computed on first use.
  long long SumOf(std::atomic<long long>* sums, long long p, int e) {
    std::atomic<long long>& entry = sums[static_cast<size_t>(p / kTailBlock)];
    long long sum = entry.load(std::memory_order_relaxed);
    if (sum == kUnknown) {
      const int* rows = m_.pairRow.data() + p;
      sum = binadesum::QuotientSum(kTailBlock, e, [&](int k) {
        return last_[static_cast<size_t>(rows[k])];
      });
      entry.store(sum, std::memory_order_relaxed);
    }
    return sum;
  }
  // Binades of likelihood totals that blocks are summed for.
  static const int kMinExp = 8, kMaxExp = 900;
  // The entries of binade kMinExp + k, made by the first thread that needs
  // them (every entry unknown).
  __attribute__((noinline, cold)) std::atomic<long long>* Make(int k) {
    std::lock_guard<std::mutex> hold(making_);
    std::atomic<long long>* sums = byExp_[k].load(std::memory_order_relaxed);
    if (sums != nullptr) return sums;
    const size_t count = static_cast<size_t>(numPair_ / kTailBlock + 1);
    owned_[k].reset(new std::atomic<long long>[count]);
    sums = owned_[k].get();
    for (size_t q = 0; q < count; ++q) sums[q].store(kUnknown, std::memory_order_relaxed);
    byExp_[k].store(sums, std::memory_order_release);
    return sums;
  }

  const DataLikMatrix& m_;
  const std::vector<double>& last_;
  const long long numPair_;
  std::mutex making_;
  std::unique_ptr<std::atomic<long long>[]> owned_[kMaxExp - kMinExp + 1];
  std::atomic<std::atomic<long long>*> byExp_[kMaxExp - kMinExp + 1];
};

// WholeRegLik of count trials (trial t's interval values at values[t]) in
// one pass over the pairs, each with its own additions in the order of
// WholeRegLik: the rows of pairs come one after the other, and each trial
// adds a row before the next trial does, so that a row's pairs and curves
// are read from memory once for all the trials. The interval values are
// not negative, so along a row of pairs (i, j), j ascending, the running
// total never falls; once it passes the last grid rate, every later pair of
// the row reads the last value of its curve, which last holds by curve
// (last[c] = the last value of curve c): those pairs are added from it
// without the reading, whole blocks of them through tails when it is
// given. A trial whose values have a negative entry is summed as
// WholeRegLik sums it. Where SSE2 is at hand, the pairs below
// ReadsBetweenGridPoints's bound are read two at a time, one per lane: the
// same division, truncation and interpolation on each (IEEE operations, so
// the same values), added to the total one after the other as before.
void SaturatingWholeRegLiks(const double* const* values, int count, const DataLikMatrix& m,
                            const LikTable& table, const std::vector<double>& last,
                            TailSums* tails, double* liks, long long* blocksAdded = nullptr) {
  const int n = m.numSnp;
  std::vector<char> plain(static_cast<size_t>(count), 0);
  for (int t = 0; t < count; ++t) {
    liks[t] = 0.0;
    for (int k = 0; k + 1 < n && !plain[static_cast<size_t>(t)]; ++k)
      if (!(values[t][k] >= 0.0)) plain[static_cast<size_t>(t)] = 1;
    if (plain[static_cast<size_t>(t)]) liks[t] = WholeRegLik(values[t], m, table);
  }
  const CurveReader read(table);
  const double top = read.top, step = read.step;
  const int numRate = m.numRate;
  const double* lastOf = last.data();
  const double* src = m.curveSrc;
#if defined(__SSE2__)
  const double sat = ReadsBetweenGridPoints(read);
  const __m128d stepv = _mm_set1_pd(step);
  const long long rateStride = numRate;
#endif
  for (int i = 0; i + 1 < n; ++i) {
    const long long rowStart = PairIndex(i, i + 1, n);
    const int* row = m.pairRow.data() + rowStart;
    const int len = n - 1 - i;
    for (int t = 0; t < count; ++t) {
      if (plain[static_cast<size_t>(t)]) continue;
      const double* vals = values[t] + i;
      double lik = liks[t];
      double total = 0.0;
      int k = 0;
#if defined(__SSE2__)
      if (sat > 0.0) {
        __m128d likv = _mm_set_sd(lik);
        for (; k + 1 < len; k += 2) {
          const double t0 = total + vals[k];
          const double t1 = t0 + vals[k + 1];
          if (!(t1 < sat)) break;
          total = t1;
          const __m128d u = _mm_div_pd(_mm_set_pd(t1, t0), stepv);
          const __m128i g = _mm_cvttpd_epi32(u);
          const __m128d f = _mm_sub_pd(u, _mm_cvtepi32_pd(g));
          const double* y0 = src + (row[k] * rateStride + _mm_cvtsi128_si32(g));
          const double* y1 = src + (row[k + 1] * rateStride + _mm_cvtsi128_si32(_mm_shuffle_epi32(g, 1)));
          const __m128d a = _mm_loadh_pd(_mm_load_sd(y0), y1);
          const __m128d b = _mm_loadh_pd(_mm_load_sd(y0 + 1), y1 + 1);
          const __m128d v = _mm_add_pd(a, _mm_mul_pd(f, _mm_sub_pd(b, a)));
          likv = _mm_add_sd(likv, v);
          likv = _mm_add_sd(likv, _mm_unpackhi_pd(v, v));
        }
        lik = _mm_cvtsd_f64(likv);
      }
#endif
      for (; k < len; ++k) {
        total += vals[k];
        if (total > top) break;
        // CurveReader's value for a total from 0 to the last grid rate.
        const double* y = src + static_cast<long long>(row[k]) * numRate;
        const double u = total / step;
        const int g = static_cast<int>(u);
        lik += g >= numRate - 1 ? y[numRate - 1] : y[g] + (u - g) * (y[g + 1] - y[g]);
      }
      if (tails != nullptr) {
        while (k < len) {
          const long long p = rowStart + k;
          if (p % kTailBlock == 0 && k + kTailBlock <= len && tails->AddBlock(p, lik)) {
            k += kTailBlock;
            if (blocksAdded != nullptr) ++*blocksAdded;
            continue;
          }
          lik += lastOf[row[k]];
          ++k;
        }
      }
      for (; k < len; ++k) lik += lastOf[row[k]];
      liks[t] = lik;
    }
  }
}

// Computes ahead, on the pool's threads, the block sums that a pass over the
// pairs with the interval values is likely to ask for. Without it the
// threads of the first pass, each scoring its own trial, meet the same
// unknown blocks at once and each computes them. The binade a block is
// added in is that of the running sum when the pass reaches it, which only
// the pass itself knows exactly: each row's sum is computed on its own (a
// pair past the last grid rate reads its curve's last value, from last),
// the rows' sums before each row are added up, and within a row the sum is
// taken to grow evenly. A block is warmed in the binade of that estimate, and in the
// next one or the one before where the estimate lies within a few percent
// of the binade's edge (trials at nearby rates reach it a little further or
// a little short). Only which sums are ready changes: a block's sum is a
// function of the block and the binade, whoever computes it.
void WarmTailSums(const double* values, const DataLikMatrix& m, const LikTable& table,
                  const std::vector<double>& last, TailSums& tails, WorkPool& pool) {
  const int n = m.numSnp;
  if (n < 2) return;
  const CurveReader read(table);
  const double* src = m.curveSrc;
  const int numRate = m.numRate;
  std::vector<double> rowLik(static_cast<size_t>(n - 1), 0.0);
  std::vector<int> satFrom(static_cast<size_t>(n - 1), 0);
  pool.Loop(n - 1, 16, [&](long long i0, long long i1) {
    for (long long r = i0; r < i1; ++r) {
      const int i = static_cast<int>(r);
      const int* row = m.pairRow.data() + PairIndex(i, i + 1, n);
      const int len = n - 1 - i;
      double total = 0.0, lik = 0.0;
      int k = 0;
      for (; k < len; ++k) {
        total += values[i + k];
        if (total > read.top) break;
        lik += read(total, src + static_cast<long long>(row[k]) * numRate);
      }
      satFrom[static_cast<size_t>(i)] = k;
      for (; k < len; ++k) lik += last[static_cast<size_t>(row[k])];
      rowLik[static_cast<size_t>(i)] = lik;
    }
  });
  std::vector<double> before(static_cast<size_t>(n - 1), 0.0);
  double sum = 0.0;
  for (int i = 0; i + 1 < n; ++i) {
    before[static_cast<size_t>(i)] = sum;
    sum += rowLik[static_cast<size_t>(i)];
  }
  const double kEdge = 0.05;
  pool.Loop(n - 1, 16, [&](long long i0, long long i1) {
    for (long long r = i0; r < i1; ++r) {
      const int i = static_cast<int>(r);
      const long long rowStart = PairIndex(i, i + 1, n);
      const int len = n - 1 - i;
      long long p = rowStart + satFrom[static_cast<size_t>(i)];
      p = (p + kTailBlock - 1) / kTailBlock * kTailBlock;
      for (; p + kTailBlock <= rowStart + len; p += kTailBlock) {
        const double share = static_cast<double>(p - rowStart) / len;
        const double lik = before[static_cast<size_t>(i)] + share * rowLik[static_cast<size_t>(i)];
        if (!(lik < 0.0) || !std::isfinite(lik)) continue;
        const int e = binadesum::ExponentOf(lik);
        tails.Warm(p, e);
        const double mag = -lik;
        if (mag > (1.0 - kEdge) * binadesum::PowerOfTwo(e + 1)) tails.Warm(p, e + 1);
        if (mag < (1.0 + kEdge) * binadesum::PowerOfTwo(e)) tails.Warm(p, e - 1);
      }
    }
  });
}

// The last value of every curve at m.curveSrc, read on the pool's threads
// when one is given (a cache line a curve, across the whole store).
std::vector<double> LastValues(const DataLikMatrix& m, int numCurve, WorkPool* pool = nullptr) {
  std::vector<double> last(static_cast<size_t>(numCurve));
  auto read = [&](long long c0, long long c1) {
    for (long long c = c0; c < c1; ++c)
      last[static_cast<size_t>(c)] = m.curveSrc[static_cast<size_t>(c) * m.numRate + m.numRate - 1];
  };
  if (pool != nullptr) {
    pool->Loop(numCurve, 4096, read);
  } else {
    read(0, numCurve);
  }
  return last;
}

}  // namespace

std::vector<double> FastWholeRegLiks(const std::vector<const double*>& values, const DataLikMatrix& m,
                                     const LikTable& table, long long* blocksOut) {
  const std::vector<double> last = LastValues(m, NumCurves(m, table));
  TailSums tails(m, last);
  std::vector<double> liks(values.size());
  long long blocks = 0;
  SaturatingWholeRegLiks(values.data(), static_cast<int>(values.size()), m, table, last, &tails,
                         liks.data(), &blocks);
  if (blocksOut != nullptr) *blocksOut = blocks;
  return liks;
}

double FastWholeRegLik(const double* values, const DataLikMatrix& m, const LikTable& table,
                       long long* blocksOut) {
  return FastWholeRegLiks({values}, m, table, blocksOut)[0];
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
  const std::vector<double> last = LastValues(m, numCurve, pool);
  TailSums tails(m, last);  // the block sums of every score, on any thread
  // The interval values at trial x.
  auto fill = [&](int x, double* out) {
    for (int i = 0; i + 1 < n; ++i) out[i] = (loci.pos[i + 1] - loci.pos[i]) * rates.trialRate[x];
  };
  const int c0 = opt.startRateInd;
  // The first pass scores several trials about c0 at once, one a thread.
  if (pool != nullptr && pool->Threads() > 1 && c0 >= 0 && c0 < rates.numTrial) {
    fill(c0, values.data());
    WarmTailSums(values.data(), m, table, last, tails, *pool);
  }
  // Largest value of each curve from grid point k on.
  // Not cleared when allocated: every value is written by the threads that
  // fill it, which then also take its pages (275 MB for the curves of
  // unphased genotypes over 1 Mb).
  std::unique_ptr<double[]> sufMax;
  double bound = 0.0, margin = 0.0;
  bool haveBound = false;
  auto makeBound = [&](int x0) {
    sufMax.reset(new double[static_cast<size_t>(numCurve) * numRate]);
    std::vector<double> curveMaxAbs(static_cast<size_t>(numCurve), 0.0);
    auto suffixMaxima = [&](long long c0, long long c1) {
      for (long long c = c0; c < c1; ++c) {
        const double* y = m.curveSrc + static_cast<size_t>(c) * numRate;
        double* s = sufMax.get() + static_cast<size_t>(c) * numRate;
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
    fill(x0, values.data());
    double u = 0.0, absSum = 0.0;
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
    // The bounds summed by fixed blocks of rows (the same blocks on any
    // thread count), each block's sums in row order, then the blocks' in
    // block order. The bound spares a trial only when bound + margin lies
    // below the best score, and the margin covers the rounding of a sum
    // added in any order (at most nt - 1 roundings, each within eps of the
    // running total, and every running total within absSum), so the
    // trials spared, and the choice, are those of any valid order.
    std::vector<int> cut{0};
    long long inBlock = 0;
    for (int i = 0; i + 1 < n; ++i) {
      inBlock += n - 1 - i;
      if (inBlock >= (1 << 16) && i + 2 < n) {
        cut.push_back(i + 1);
        inBlock = 0;
      }
    }
    cut.push_back(n - 1);
    const size_t numBlock = cut.size() - 1;
    std::vector<double> partU(numBlock, 0.0), partAbs(numBlock, 0.0);
    auto sumBlocks = [&](long long q0, long long q1) {
      for (long long q = q0; q < q1; ++q) {
        double su = 0.0, sa = 0.0;
        for (int i = cut[static_cast<size_t>(q)]; i < cut[static_cast<size_t>(q) + 1]; ++i) {
          double total = 0.0;
          for (int j = i + 1; j < n; ++j) {
            total += values[j - 1];
            const double b = pairBound(i, j, total);
            su += b;
            sa += std::fabs(b);
          }
        }
        partU[static_cast<size_t>(q)] = su;
        partAbs[static_cast<size_t>(q)] = sa;
      }
    };
    if (pool != nullptr) {
      pool->Loop(static_cast<long long>(numBlock), 1, sumBlocks);
    } else {
      sumBlocks(0, static_cast<long long>(numBlock));
    }
    for (size_t q = 0; q < numBlock; ++q) {
      u += partU[q];
      absSum += partAbs[q];
    }
    const long long terms = static_cast<long long>(n) * (n - 1) / 2;
    // Each interpolated term may exceed its two grid values by a few units
    // in the last place, and each of the two sums rounds at every addition.
    const double eps = std::ldexp(1.0, -52);
    const double nt = static_cast<double>(terms);
    margin = 2.0 * eps * nt * (absSum + nt * maxAbs) + 8.0 * eps * maxAbs * nt + 1e-9;
    bound = u;
    haveBound = true;
  };
  // The bound covers every rate from c0 + 1 up, whatever the best so far is.
  auto cannotBeat = [&](int x, double bestScore) {
    if (x <= c0) return false;
    if (!haveBound) makeBound(c0 + 1);
    return bound + margin < bestScore;
  };
  // Scores are computed ahead, several trials in one pass over the pairs
  // (SaturatingWholeRegLiks). When the search asks for one, the downward
  // trials it has told that it will ask next are computed with it, up to
  // kTrialsPerPass a thread (an upward one may yet be spared by the bound,
  // as the best score rises); with threads idle in the pool, the batch is
  // filled up to one trial a thread with those it may ask for next in its
  // order (c0 - s, then c0 + s, less the upward ones the bound already
  // rules out). Each is WholeRegLik of its own trial, so the scores, and
  // the choice, are those of one trial at a time.
  const int kTrialsPerPass = 4;
  std::vector<double> known(static_cast<size_t>(rates.numTrial), 0.0);
  std::vector<char> have(static_cast<size_t>(rates.numTrial), 0);
  bool anyAsked = false;
  double bestAsked = 0.0;
  std::vector<int> told;  // as the search told them, each once
  size_t toldDone = 0;    // told[0 .. toldDone-1] are scored
  auto ahead = [&](const std::vector<int>& next) { told.insert(told.end(), next.begin(), next.end()); };
  auto trialAt = [&](long long pos) { return pos % 2 == 1 ? c0 - (pos + 1) / 2 : c0 + pos / 2; };
  auto score = [&](int x) {
    if (!have[static_cast<size_t>(x)]) {
      const int room = pool != nullptr ? std::min(pool->IdleHelpers(), rates.numTrial) : 0;
      const size_t threads = static_cast<size_t>(room) + 1;
      std::vector<int> batch{x};
      std::vector<char> inBatch(static_cast<size_t>(rates.numTrial), 0);
      inBatch[static_cast<size_t>(x)] = 1;
      for (size_t k = toldDone; k < told.size() && batch.size() < threads * kTrialsPerPass; ++k) {
        const int y = told[k];
        if (y > c0 || have[static_cast<size_t>(y)] || inBatch[static_cast<size_t>(y)]) continue;
        batch.push_back(y);
        inBatch[static_cast<size_t>(y)] = 1;
      }
      if (room > 0) {
        long long pos = x == c0 ? 0 : x < c0 ? 2LL * (c0 - x) - 1 : 2LL * (x - c0);
        for (++pos; pos <= 2LL * rates.numTrial && batch.size() < threads; ++pos) {
          const int y = trialAt(pos);
          if (y < 0 || y >= rates.numTrial || have[static_cast<size_t>(y)] || inBatch[static_cast<size_t>(y)])
            continue;
          if (y > c0 && !haveBound) makeBound(c0 + 1);
          if (y > c0 && anyAsked && bound + margin < bestAsked) continue;
          batch.push_back(y);
          inBatch[static_cast<size_t>(y)] = 1;
        }
      }
      // The batch in groups of consecutive trials, one pass each.
      const size_t groups = std::min(threads, batch.size());
      auto scoreGroups = [&](long long g0, long long g1) {
        for (long long g = g0; g < g1; ++g) {
          const size_t b = batch.size() * static_cast<size_t>(g) / groups;
          const size_t e = batch.size() * static_cast<size_t>(g + 1) / groups;
          const int count = static_cast<int>(e - b);
          std::vector<double> v(static_cast<size_t>(count) * (n - 1));
          std::vector<const double*> at(static_cast<size_t>(count));
          std::vector<double> liks(static_cast<size_t>(count));
          for (int t = 0; t < count; ++t) {
            double* w = v.data() + static_cast<size_t>(t) * (n - 1);
            fill(batch[b + t], w);
            at[static_cast<size_t>(t)] = w;
          }
          SaturatingWholeRegLiks(at.data(), count, m, table, last, &tails, liks.data());
          for (int t = 0; t < count; ++t) known[static_cast<size_t>(batch[b + t])] = liks[static_cast<size_t>(t)];
        }
      };
      if (groups == 1) {
        scoreGroups(0, 1);
      } else {
        pool->Loop(static_cast<long long>(groups), 1, scoreGroups);
      }
      for (int y : batch) have[static_cast<size_t>(y)] = 1;
      while (toldDone < told.size() && have[static_cast<size_t>(told[toldDone])]) ++toldDone;
    }
    const double v = known[static_cast<size_t>(x)];
    if (!anyAsked || v > bestAsked) bestAsked = v;
    anyAsked = true;
    return v;
  };
  return OutwardSearch(c0, rates.numTrial, opt.maxFail, score, cannotBeat, ahead);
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
  f.prepareFits = [caches](const std::vector<Inter>& cands) { caches->bk.PrepareFits(cands); };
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
