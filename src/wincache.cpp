#include "wincache.h"

#include <algorithm>
#include <cmath>

#include "mixliktool.h"
#include "regliktool.h"
#include "truncliktool.h"

WindowTerms::WindowTerms(const RateSearch& rates, const DataLikMatrix& m, const LikTable& table,
                         const WinWeight& win, const OptSr& opt, const GridRate& grid,
                         const SNPRate& snp)
    : rates_(rates), m_(m), table_(table), win_(win), opt_(opt), grid_(grid), snp_(snp),
      n_(snp.numSnp),
      // A window longer than the region counts every pair once.
      w_(std::min(win.winLen, snp.numSnp - 1)), base_(rates.numTrial) {
  firstBlk_.resize(n_ - 1);
  lastBlk_.resize(n_ - 1);
  for (int i = 0; i + 1 < n_; ++i)
    IntervalBlocks(grid_, snp_.snpPos.data(), i, firstBlk_[i], lastBlk_[i]);
  curve_.assign(static_cast<size_t>(n_) * w_, nullptr);
  for (int i = 0; i + 1 < n_; ++i)
    for (int d = 1; d <= w_ && i + d <= n_ - 1; ++d)
      curve_[static_cast<size_t>(i) * w_ + d - 1] = PairCurve(m_, i, i + d);
}

void WindowTerms::SetState(const HotReg& hot) {
  state_ = &hot;
  for (auto& v : base_) v.reset(new Base);
}

const WindowTerms::Base& WindowTerms::EnsureBase(int b) {
  Base& base = *base_[b];
  std::call_once(base.filled, [&] {
    const int numBlock = grid_.numGrid - 1;
    std::vector<int>& rb = base.rates;
    rb.resize(numBlock);
    for (int q = 0; q < numBlock; ++q) rb[q] = state_->hotTag[q] == 0 ? b : state_->rateInd[q];
    std::vector<double>& acc = base.acc;
    acc.resize(n_ - 1);
    for (int i = 0; i + 1 < n_; ++i)
      acc[i] = AccRateOf(grid_, snp_.snpPos.data(), rb.data(), rates_.trialRate.data(), i);
    std::vector<double>& term = base.term;
    term.assign(static_cast<size_t>(n_) * w_, 0.0);
    bool finite = true;
    for (int i = 0; i + 1 < n_; ++i) {
      double total = 0.0;
      for (int d = 1; d <= w_ && i + d <= n_ - 1; ++d) {
        total += acc[i + d - 1];
        const double t = win_.wt[d - 1] * LikCont(total, curve_[static_cast<size_t>(i) * w_ + d - 1], table_);
        term[static_cast<size_t>(i) * w_ + d - 1] = t;
        finite = finite && std::isfinite(t);
      }
    }
    base.finite = finite;
  });
  return base;
}

int WindowTerms::CandHotRate(const NewHot& cand, int b, bool anyBackground, double& gain) {
  const Base& base = EnsureBase(b);
  const int s = cand.inter.start, e = cand.inter.end;
  const std::vector<double>& acc = base.acc;
  const std::vector<double>& term = base.term;
  const int* rb = base.rates.data();
  const double* trial = rates_.trialRate.data();
  // Intervals that take a rate of the candidate's blocks.
  const int lo = static_cast<int>(
      std::lower_bound(lastBlk_.begin(), lastBlk_.end(), s) - lastBlk_.begin());
  const int hi = static_cast<int>(
      std::upper_bound(firstBlk_.begin(), firstBlk_.end(), e - 1) - firstBlk_.begin()) - 1;
  std::vector<double> accNew(lo <= hi ? hi - lo + 1 : 0);
  // The centre, as BkCentre of the working copy: the background b, or the
  // rate of block 0 when no background block is left.
  const int c0 = anyBackground ? b : rb[0];
  const CurveReader read(table_);
  auto score = [&](int x) {
    if (lo > hi) return 0.0;
    // The candidate's blocks are free, so at b they keep their rates: every
    // term cancels to exactly 0.
    if (x == b && base.finite) return 0.0;
    const double rx = trial[x];
    for (int i = lo; i <= hi; ++i)
      accNew[i - lo] = AccRateWith(grid_, snp_.snpPos.data(), i,
                                   [&](int q) { return q >= s && q < e ? rx : trial[rb[q]]; });
    double delta = 0.0;
    const double* wt = win_.wt.data();
    for (int i = std::max(0, lo - w_ + 1); i <= hi; ++i) {
      const double* const* curve = curve_.data() + static_cast<size_t>(i) * w_;
      const double* old = term.data() + static_cast<size_t>(i) * w_;
      const int last = std::min(w_, n_ - 1 - i);
      double total = 0.0;
      int d = 1;
      // Intervals before the candidate's: their values at b.
      for (; d <= last && i + d - 1 < lo; ++d) total += acc[i + d - 1];
      for (; d <= last; ++d) {
        const int k = i + d - 1;
        total += k <= hi ? accNew[k - lo] : acc[k];
        double t = wt[d - 1] * read(total, curve[d - 1]);
        delta += t - old[d - 1];
      }
    }
    return delta;
  };
  return UpwardSearch(c0, rates_.numTrial, opt_.maxFail, score, &gain);
}
