#include "wincache.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "mixliktool.h"
#include "regliktool.h"
#include "truncliktool.h"

namespace {

// The terms a thread computed for the candidates of one start block, one
// background rate and one state: a pair that ends before the last interval
// of a candidate's end block reads the same interval values in every
// candidate of that start that reaches past it, so its term at a trial rate
// is the same in all of them (the search visits the lengths of a start one
// after the other, longest first).
struct StartTerms {
  unsigned long long state = 0;  // SetState's stamp; 0: none
  int s = -1, b = -1;
  // By trial rate: the term of the pair (i, i + d) at (i - first) * w + d - 1,
  // and whether it is there.
  std::vector<std::vector<double>> t;
  std::vector<std::vector<char>> have;
  std::vector<int> used;  // trial rates with terms
};
thread_local StartTerms tStart;

std::atomic<unsigned long long> gStates{0};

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
  curve_.assign(static_cast<size_t>(n_) * w_, nullptr);
  for (int i = 0; i + 1 < n_; ++i)
    for (int d = 1; d <= w_ && i + d <= n_ - 1; ++d)
      curve_[static_cast<size_t>(i) * w_ + d - 1] = PairCurve(ref_.m, i, i + d);
}

void WindowTerms::SetState(const HotReg& hot) {
  state_ = &hot;
  stamp_ = ++gStates;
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
    std::vector<double>& term = base.term;
    term.assign(static_cast<size_t>(n_) * w_, 0.0);
    bool finite = true;
    for (int i = 0; i + 1 < n_; ++i) {
      double total = 0.0;
      for (int d = 1; d <= w_ && i + d <= n_ - 1; ++d) {
        total += acc[i + d - 1];
        const double t = ref_.win.wt[d - 1] * LikCont(total, curve_[static_cast<size_t>(i) * w_ + d - 1], ref_.table);
        term[static_cast<size_t>(i) * w_ + d - 1] = t;
        finite = finite && std::isfinite(t);
      }
    }
    base.finite = finite;
    base.ready.store(true, std::memory_order_release);
  });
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
  bool keeps = base.finite;
  for (int q = s; q < e && keeps; ++q) keeps = rb[q] == b;
  StartTerms& memo = tStart;
  if (memo.state != stamp_ || memo.s != s || memo.b != b) {
    for (int x : memo.used) {
      memo.have[static_cast<size_t>(x)].clear();
    }
    memo.used.clear();
    memo.t.resize(static_cast<size_t>(ref_.rates.numTrial));
    memo.have.resize(static_cast<size_t>(ref_.rates.numTrial));
    memo.state = stamp_;
    memo.s = s;
    memo.b = b;
  }
  const size_t memoSize = safe >= first ? static_cast<size_t>(safe - first + 1) * w_ : 0;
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
      accNew[i - lo] = firstBlk_[i] >= s && lastBlk_[i] < e
                           ? ux[i]
                           : AccRateWith(ref_.grid, ref_.snp.snpPos.data(), i, [&](int q) {
                               return q >= s && q < e ? rx : trial[rb[q]];
                             });
    std::vector<double>& mt = memo.t[static_cast<size_t>(x)];
    std::vector<char>& mh = memo.have[static_cast<size_t>(x)];
    if (mh.empty() && memoSize > 0) memo.used.push_back(x);
    if (mh.size() < memoSize) {
      mt.resize(memoSize);
      mh.resize(memoSize, 0);
    }
    double delta = 0.0;
    const double* wt = ref_.win.wt.data();
    for (int i = first; i <= hi; ++i) {
      const double* const* curve = curve_.data() + static_cast<size_t>(i) * w_;
      const double* old = term.data() + static_cast<size_t>(i) * w_;
      const Row& row = rows[static_cast<size_t>(i - first)];
      const int d0 = row.d0, dMemo = row.dMemo, dNew = row.dNew, last = row.last;
      double total = row.before;
      int d = d0;
      if (d <= dMemo) {
        double* mtRow = mt.data() + static_cast<size_t>(i - first) * w_;
        char* mhRow = mh.data() + static_cast<size_t>(i - first) * w_;
        for (; d <= dMemo; ++d) {
          total += accNew[i + d - 1 - lo];
          double t;
          if (mhRow[d - 1]) {
            t = mtRow[d - 1];
          } else {
            t = wt[d - 1] * read(total, curve[d - 1]);
            mtRow[d - 1] = t;
            mhRow[d - 1] = 1;
          }
          delta += t - old[d - 1];
        }
      }
      for (; d <= dNew; ++d) {
        total += accNew[i + d - 1 - lo];
        double t = wt[d - 1] * read(total, curve[d - 1]);
        delta += t - old[d - 1];
      }
      for (; d <= last; ++d) {
        total += acc[i + d - 1];
        double t = wt[d - 1] * read(total, curve[d - 1]);
        delta += t - old[d - 1];
      }
    }
    return delta;
  };
  return UpwardSearch(c0, ref_.rates.numTrial, ref_.opt.maxFail, score, &gain);
}
