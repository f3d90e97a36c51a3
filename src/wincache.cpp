#include "wincache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mixliktool.h"
#include "regliktool.h"
#include "truncliktool.h"

namespace {

// What a thread computed for the candidates of one start block, one
// background rate and one state: a pair that ends before the last interval
// of a candidate's end block reads the same interval values in every
// candidate of that start that reaches past it, so its term at a trial rate
// is the same in all of them (the search visits the lengths of a start one
// after the other, longest first). Held by pair start, from the first pair
// of the row in the candidate's reach on: the term less its value in the
// map at b, and the row's running total of interval values after it.
struct StartTerms {
  unsigned long long state = 0;  // SetState's stamp; 0: none
  int s = -1, b = -1;
  // By trial rate: for the pair (i, i + d), at (i - first) * w + d - d0(i):
  // diff and total; count[i - first]: how many of row i's pairs are held.
  std::vector<std::vector<double>> diff, total;
  std::vector<std::vector<int>> count;
  std::vector<int> used;  // trial rates with terms
};
thread_local StartTerms tStart;

// What a thread computed for the candidates of one end block, one
// background rate and one state: a pair that starts at an interval whose
// blocks all lie at or after a candidate's start block reads the same
// interval values in every candidate of that end that starts at or before
// it (the values of the intervals it reads do not depend on where the
// candidate starts), so its term at a trial rate is the same in all of
// them. The sweep meets the candidates of one end at consecutive starts;
// a few ends are kept at once, by end block modulo kEnds. Held by whole
// rows, from a pair start on to the last one: every pair (i, i + d) of the
// reach, the term less its value in the map at b.
const int kEnds = 16;
struct EndTerms {
  unsigned long long state = 0;  // SetState's stamp; 0: none
  int e = -1, b = -1;
  int base = 0;  // the first pair start held
  int rows = 0;  // pair starts held: base .. base + rows - 1
  // By trial rate: the difference of the pair (i, i + d) at (i - base) * w +
  // d - 1 (unset past the region's last SNP), held for the rows from
  // from[x] - base on (rows: none).
  std::vector<std::vector<double>> diff;
  std::vector<int> from;
};
thread_local EndTerms tEnd[kEnds];

std::atomic<unsigned long long> gStates{0};

// Adds p[0] .. p[count - 1] to sum one after the other (four to a step of
// the loop).
inline void AddInOrder(const double* p, size_t count, double& sum) {
  double s = sum;
  const double* end = p + count;
  for (; end - p >= 4; p += 4) {
    s += p[0];
    s += p[1];
    s += p[2];
    s += p[3];
  }
  for (; p < end; ++p) s += *p;
  sum = s;
}

}  // namespace

WindowTerms::WindowTerms(const SearchRefs& ref)
    : ref_(ref),
      n_(ref.snp.numSnp),
      // A window longer than the region counts every pair once.
      w_(std::min(ref.win.winLen, ref.snp.numSnp - 1)), base_(ref.rates.numTrial) {
  firstBlk_.resize(n_ - 1);
  lastBlk_.resize(n_ - 1);
  for (int i = 0; i + 1 < n_; ++i)
    IntervalBlocks(ref_.grid, ref_.snp.snpPos.data(), i, firstBlk_[i], lastBlk_[i]);
  uniform_.resize(static_cast<size_t>(ref_.rates.numTrial));
  for (auto& u : uniform_) u.reset(new Uniform);
  const int numBlock = ref_.grid.numGrid - 1;
  blockStamp_.assign(static_cast<size_t>(numBlock), 0);
  blockRate_.assign(static_cast<size_t>(numBlock), -1);
  fits_.resize(static_cast<size_t>(NumCandidates(ref_.grid.numGrid, ref_.win)));
  curve_.assign(static_cast<size_t>(n_) * w_, nullptr);
  for (int i = 0; i + 1 < n_; ++i)
    for (int d = 1; d <= w_ && i + d <= n_ - 1; ++d)
      curve_[static_cast<size_t>(i) * w_ + d - 1] = PairCurve(ref_.m, i, i + d);
}

size_t WindowTerms::FitBytes() { return sizeof(Fit); }

void WindowTerms::SetState(const HotReg& hot) {
  state_ = &hot;
  stamp_ = ++gStates;
  ++stateNo_;
  for (size_t q = 0; q < blockRate_.size(); ++q) {
    const int r = hot.hotTag[q] == 0 ? -1 : hot.rateInd[q];
    if (stateNo_ == 1 || r != blockRate_[q]) {
      blockRate_[q] = r;
      blockStamp_[q] = stateNo_;
    }
  }
  for (auto& v : base_) v.reset(new Base);
}

const WindowTerms::Base& WindowTerms::EnsureBase(int b) {
  Base& base = *base_[b];
  if (base.ready.load(std::memory_order_acquire)) return base;
  std::call_once(base.filled, [&] {
    const int numBlock = ref_.grid.numGrid - 1;
    std::vector<int>& rb = base.rates;
    rb.resize(numBlock);
    for (int q = 0; q < numBlock; ++q) rb[q] = state_->hotTag[q] == 0 ? b : state_->rateInd[q];
    std::vector<double>& acc = base.acc;
    acc.resize(n_ - 1);
    for (int i = 0; i + 1 < n_; ++i)
      acc[i] = AccRateOf(ref_.grid, ref_.snp.snpPos.data(), rb.data(), ref_.rates.trialRate.data(), i);
    base.term.assign(static_cast<size_t>(n_) * w_, 0.0);
  });
  // Rows of pairs kBaseRows at a time, each computed by one thread.
  const int kBaseRows = 64;
  const int numChunk = (n_ - 1 + kBaseRows - 1) / kBaseRows;
  for (int c = base.nextChunk.fetch_add(1, std::memory_order_relaxed); c < numChunk;
       c = base.nextChunk.fetch_add(1, std::memory_order_relaxed)) {
    const std::vector<double>& acc = base.acc;
    double* term = base.term.data();
    bool finite = true;
    for (int i = c * kBaseRows; i < std::min(n_ - 1, (c + 1) * kBaseRows); ++i) {
      double total = 0.0;
      for (int d = 1; d <= w_ && i + d <= n_ - 1; ++d) {
        total += acc[i + d - 1];
        const double t = ref_.win.wt[d - 1] *
                         LikCont(total, curve_[static_cast<size_t>(i) * w_ + d - 1], ref_.table);
        term[static_cast<size_t>(i) * w_ + d - 1] = t;
        finite = finite && std::isfinite(t);
      }
    }
    if (!finite) base.finite.store(false, std::memory_order_relaxed);
    base.doneChunks.fetch_add(1, std::memory_order_release);
  }
  // The chunks other threads still fill are short.
  for (int k = 1; base.doneChunks.load(std::memory_order_acquire) < numChunk; ++k) {
    if (k % 64 == 0) std::this_thread::yield();
  }
  base.ready.store(true, std::memory_order_release);
  return base;
}

const std::vector<double>& WindowTerms::UniformAt(int x) {
  Uniform& u = *uniform_[static_cast<size_t>(x)];
  if (u.ready.load(std::memory_order_acquire)) return u.acc;
  std::call_once(u.filled, [&] {
    const double r = ref_.rates.trialRate[x];
    u.acc.resize(static_cast<size_t>(n_ - 1));
    for (int i = 0; i + 1 < n_; ++i)
      u.acc[static_cast<size_t>(i)] = AccRateWith(ref_.grid, ref_.snp.snpPos.data(), i, [&](int) { return r; });
    u.ready.store(true, std::memory_order_release);
  });
  return u.acc;
}

int WindowTerms::CandHotRate(const NewHot& cand, int b, bool anyBackground, double& gain) {
  const Base& base = EnsureBase(b);
  const int s = cand.inter.start, e = cand.inter.end;
  const std::vector<double>& acc = base.acc;
  const std::vector<double>& term = base.term;
  const int* rb = base.rates.data();
  const double* trial = ref_.rates.trialRate.data();
  // Intervals that take a rate of the candidate's blocks.
  const int lo = static_cast<int>(
      std::lower_bound(lastBlk_.begin(), lastBlk_.end(), s) - lastBlk_.begin());
  const int hi = static_cast<int>(
      std::upper_bound(firstBlk_.begin(), firstBlk_.end(), e - 1) - firstBlk_.begin()) - 1;
  // The last interval that reads no block from e on: pairs ending there or
  // before have the terms of every candidate of this start that is at
  // least as long.
  const int safe = static_cast<int>(
      std::upper_bound(lastBlk_.begin(), lastBlk_.end(), e - 1) - lastBlk_.begin()) - 1;
  const int first = std::max(0, lo - w_ + 1);
  std::vector<double> accNew(lo <= hi ? hi - lo + 1 : 0);
  // The centre, as BkCentre of the working copy: the background b, or the
  // rate of block 0 when no background block is left.
  const int c0 = anyBackground ? b : rb[0];
  // The candidate's last fit, when it still holds (see the header).
  const int len = e - s;
  Fit* fit = nullptr;
  if (len >= ref_.win.minHotLen && len <= ref_.win.maxHotLen && s >= 0 && e <= ref_.grid.numGrid - 1) {
    fit = &fits_[static_cast<size_t>(s) * (ref_.win.maxHotLen - ref_.win.minHotLen + 1) +
                 (ref_.win.maxHotLen - len)];
    if (fit->state != 0 && fit->b == b && fit->c0 == c0 &&
        fit->finite == base.finite.load(std::memory_order_relaxed)) {
      bool same = true;
      if (lo <= hi) {
        const int reachEnd = std::min(hi + w_ - 1, n_ - 2);
        for (int q = firstBlk_[first]; q <= lastBlk_[reachEnd] && same; ++q)
          same = blockStamp_[static_cast<size_t>(q)] <= fit->state;
      }
      if (same) {
        gain = fit->gain;
        return fit->rate;
      }
    }
  }
  bool keeps = base.finite.load(std::memory_order_relaxed);
  for (int q = s; q < e && keeps; ++q) keeps = rb[q] == b;
  StartTerms& memo = tStart;
  if (memo.state != stamp_ || memo.s != s || memo.b != b) {
    for (int x : memo.used) memo.count[static_cast<size_t>(x)].clear();
    memo.used.clear();
    memo.diff.resize(static_cast<size_t>(ref_.rates.numTrial));
    memo.total.resize(static_cast<size_t>(ref_.rates.numTrial));
    memo.count.resize(static_cast<size_t>(ref_.rates.numTrial));
    memo.state = stamp_;
    memo.s = s;
    memo.b = b;
  }
  const size_t memoRows = safe >= first ? static_cast<size_t>(safe - first + 1) : 0;
  // The terms shared by the candidates that end at e: the pairs that start
  // at an interval whose blocks all lie at or after the start of the
  // longest candidate of that end, up to hi.
  EndTerms& endMemo = tEnd[e % kEnds];
  if (endMemo.state != stamp_ || endMemo.e != e || endMemo.b != b) {
    endMemo.diff.resize(static_cast<size_t>(ref_.rates.numTrial));
    endMemo.from.assign(static_cast<size_t>(ref_.rates.numTrial), -1);
    endMemo.state = stamp_;
    endMemo.e = e;
    endMemo.b = b;
    endMemo.base = static_cast<int>(
        std::lower_bound(firstBlk_.begin(), firstBlk_.end(), std::max(0, e - ref_.win.maxHotLen)) -
        firstBlk_.begin());
    endMemo.rows = std::max(0, hi - endMemo.base + 1);
  }
  const int endTop = endMemo.base + endMemo.rows;
  // Pair starts from rStart on read their terms from endMemo: the first
  // interval whose blocks all lie at or after s (at or after lo).
  const int loIn = static_cast<int>(
      std::lower_bound(firstBlk_.begin(), firstBlk_.end(), s) - firstBlk_.begin());
  const int rStart = std::max(loIn, endMemo.base);
  // Per pair start i: the sum of the values at b of the intervals i .. lo-1
  // before the candidate's, added in order (0 from lo on), and the ranges of
  // its pairs (i, i + d), which end at interval i + d - 1: from d0 on inside
  // the candidate's reach, up to dMemo among the shared terms, up to dNew
  // reading the trial's values, then up to last the values at b.
  struct Row {
    double before;
    int d0, dMemo, dNew, last;
  };
  std::vector<Row> rows(hi >= first ? static_cast<size_t>(hi - first + 1) : 0);
  for (int i = first; i <= hi; ++i) {
    Row& r = rows[static_cast<size_t>(i - first)];
    double total = 0.0;
    for (int k = i; k < lo; ++k) total += acc[k];
    r.before = total;
    r.last = std::min(w_, n_ - 1 - i);
    r.d0 = std::max(1, lo - i + 1);
    r.dMemo = std::min(r.last, safe - i + 1);
    r.dNew = std::min(r.last, hi - i + 1);
  }
  const CurveReader read(ref_.table);
  // Below sat pairs may be read two at a time (0: none); worth it where
  // rows of pairs are long.
  const double sat = scalarReads_ || w_ < 10 ? 0.0 : ReadsBetweenGridPoints(read);
#if defined(__SSE2__)
  const __m128d stepv = _mm_set1_pd(read.step);
  const __m128d zero = _mm_setzero_pd();
  const __m128d satv = _mm_set1_pd(sat);
#endif
  auto score = [&](int x) {
    if (lo > hi) return 0.0;
    // The candidate's blocks keep their rates at b: every term cancels to
    // exactly 0.
    if (x == b && keeps) return 0.0;
    const double rx = trial[x];
    // An interval whose blocks all lie in the candidate reads rx in each:
    // its value with every block at x.
    const double* ux = UniformAt(x).data();
    for (int i = lo; i <= hi; ++i)
      accNew[i - lo] = i >= loIn && i <= safe ? ux[i] : IntervalValue(i, [&](int q) {
        return q >= s && q < e ? rx : trial[rb[q]];
      });
    std::vector<double>& md = memo.diff[static_cast<size_t>(x)];
    std::vector<double>& ms = memo.total[static_cast<size_t>(x)];
    std::vector<int>& mc = memo.count[static_cast<size_t>(x)];
    if (mc.empty() && memoRows > 0) memo.used.push_back(x);
    if (mc.size() < memoRows) {
      md.resize(memoRows * w_);
      ms.resize(memoRows * w_);
      mc.resize(memoRows, 0);
    }
    const double* wt = ref_.win.wt.data();
    // The loops below read through these locals, which stay in registers
    // (the stores into the memos could otherwise be taken to change the
    // captured values they copy).
    const size_t w = static_cast<size_t>(w_);
    const int firstRow = first, lo0 = lo;
    const CurveReader rd = read;
    const double sat0 = sat;
    const double* const* const curveRows = curve_.data();
    const double* const termRows = term.data();
    const Row* const rowRecs = rows.data();
    const double* const accAt = acc.data();
    const double* const newIn = accNew.data();  // from interval lo on
    // The rows of the end block's shared terms this candidate reads, rStart
    // .. hi: those not yet held are computed first (the sum below adds
    // them in row order all the same).
    const double* endDiff = nullptr;
    if (rStart <= hi) {
      std::vector<double>& ed = endMemo.diff[static_cast<size_t>(x)];
      int& from = endMemo.from[static_cast<size_t>(x)];
      if (from < 0) {
        // Every row is computed before it is read, and a row's entries past
        // the region's last SNP are never read: no values to clear.
        const size_t size = static_cast<size_t>(endMemo.rows) * w_;
        if (ed.size() < size) ed.resize(size);
        from = endTop;
      }
      const int base0 = endMemo.base, upTo = from;
      double* const edAll = ed.data();
      for (int i = rStart; i < upTo; ++i) {
        // Its sum starts at lo (d0 is 1): no values at b before the
        // candidate's.
        const double* const* curve = curveRows + static_cast<size_t>(i) * w;
        const double* old = termRows + static_cast<size_t>(i) * w;
        const Row& row = rowRecs[static_cast<size_t>(i - firstRow)];
        const int dNew = row.dNew, last = row.last;
        double* edRow = edAll + static_cast<size_t>(i - base0) * w;
        double total = 0.0;
        for (int d = 1; d <= last; ++d) {
          total += d <= dNew ? newIn[i + d - 1 - lo0] : accAt[i + d - 1];
          edRow[d - 1] = wt[d - 1] * rd(total, curve[d - 1]) - old[d - 1];
        }
      }
      if (rStart < from) from = rStart;
      endDiff = ed.data();
    }
    double delta = 0.0;
    const int leftEnd = std::min(rStart, hi + 1);
    double* const mdAll = md.data();
    double* const msAll = ms.data();
    int* const mcAll = mc.data();
    for (int i = firstRow; i < leftEnd; ++i) {
      const size_t r = static_cast<size_t>(i - firstRow);
      const double* const* curve = curveRows + static_cast<size_t>(i) * w;
      const double* old = termRows + static_cast<size_t>(i) * w;
      const Row& row = rowRecs[r];
      const int d0 = row.d0, dMemo = row.dMemo, dNew = row.dNew, last = row.last;
      double total = row.before;
      int d = d0;
      if (d <= dMemo) {
        // Pair (i, i + d) at d - d0 of the row.
        double* mdRow = mdAll + r * w;
        double* msRow = msAll + r * w;
        int& held = mcAll[r];
        const int have = std::min(d0 + held, dMemo + 1);
        for (; d < have; ++d) delta += mdRow[d - d0];
        if (d > d0) total = msRow[d - 1 - d0];
        for (; d <= dMemo; ++d) {
          total += newIn[i + d - 1 - lo0];
          const double diff = wt[d - 1] * rd(total, curve[d - 1]) - old[d - 1];
          mdRow[d - d0] = diff;
          msRow[d - d0] = total;
          delta += diff;
        }
        if (held < dMemo - d0 + 1) held = dMemo - d0 + 1;
      }
      for (; d <= dNew; ++d) {
        total += newIn[i + d - 1 - lo0];
        delta += wt[d - 1] * rd(total, curve[d - 1]) - old[d - 1];
      }
#if defined(__SSE2__)
      // The pairs past the candidate's intervals two at a time while both
      // totals read between two grid points, one per lane, with
      // CurveReader's operations on each (IEEE operations: the same
      // values), their differences added one after the other.
      if (sat0 > 0.0) {
        for (; d < last; d += 2) {
          const double t0 = total + accAt[i + d - 1];
          const double t1 = t0 + accAt[i + d];
          const __m128d t = _mm_set_pd(t1, t0);
          if (_mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(t, zero), _mm_cmplt_pd(t, satv))) != 3) break;
          total = t1;
          const __m128d u = _mm_div_pd(t, stepv);
          const __m128i g = _mm_cvttpd_epi32(u);
          const __m128d f = _mm_sub_pd(u, _mm_cvtepi32_pd(g));
          const double* y0 = curve[d - 1] + _mm_cvtsi128_si32(g);
          const double* y1 = curve[d] + _mm_cvtsi128_si32(_mm_shuffle_epi32(g, 1));
          const __m128d a = _mm_loadh_pd(_mm_load_sd(y0), y1);
          const __m128d b = _mm_loadh_pd(_mm_load_sd(y0 + 1), y1 + 1);
          const __m128d r = _mm_add_pd(a, _mm_mul_pd(f, _mm_sub_pd(b, a)));
          const __m128d diff =
              _mm_sub_pd(_mm_mul_pd(_mm_loadu_pd(wt + d - 1), r), _mm_loadu_pd(old + d - 1));
          delta += _mm_cvtsd_f64(diff);
          delta += _mm_cvtsd_f64(_mm_unpackhi_pd(diff, diff));
        }
      }
#endif
      for (; d <= last; ++d) {
        total += accAt[i + d - 1];
        delta += wt[d - 1] * rd(total, curve[d - 1]) - old[d - 1];
      }
    }
    if (endDiff != nullptr) {
      // Rows rStart .. hi one after the other; a row that ends at the
      // region's last SNP has fewer than w pairs, only those added.
      const int full = std::min(hi, n_ - 1 - w_);  // the last row of w pairs
      if (full >= rStart) {
        const double* p = endDiff + static_cast<size_t>(rStart - endMemo.base) * w_;
        AddInOrder(p, static_cast<size_t>(full + 1 - rStart) * w_, delta);
      }
      for (int i = std::max(rStart, full + 1); i <= hi; ++i) {
        const double* q = endDiff + static_cast<size_t>(i - endMemo.base) * w_;
        const int last = std::min(w_, n_ - 1 - i);
        for (int d = 0; d < last; ++d) delta += q[d];
      }
    }
    return delta;
  };
  const int rate = UpwardSearch(c0, ref_.rates.numTrial, ref_.opt.maxFail, score, &gain);
  if (fit != nullptr)
    *fit = Fit{stateNo_, b, c0, base.finite.load(std::memory_order_relaxed), rate, gain};
  return rate;
}
