#include "fastsearch.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "mixliktool.h"
#include "readfile.h"
#include "regliktool.h"
#include "truncliktool.h"
#include "vectool.h"

namespace {

// Likelihood of one background segment [a, c] under the uniform block rate
// x: the full sum over its pairs (in the order of RegLik), and the sums of
// its prefixes [a, k] and suffixes [k, c].
struct SegSums {
  double full = 0.0;
  std::vector<double> pre, suf;  // index k - a
};

struct SegKey {
  int a, c;
  bool operator<(const SegKey& o) const { return a < o.a || (a == o.a && c < o.c); }
};

// What the search of one replicate reuses.
class FastSearch {
 public:
  FastSearch(RateSearch& rates, Loci& loci, DataLikMatrix& m, LikTable& table,
             WinWeight& win, OptSr& opt, GridRate& grid, SNPRate& snp)
      : rates_(rates), loci_(loci), m_(m), table_(table), win_(win), opt_(opt),
        grid_(grid), snp_(snp), n_(snp.numSnp), numBlock_(grid.numGrid - 1),
        accUni_(rates.numTrial), accBase_(rates.numTrial), termBase_(rates.numTrial),
        ratesBase_(rates.numTrial) {
    firstBlk_.resize(n_ - 1);
    lastBlk_.resize(n_ - 1);
    for (int i = 0; i + 1 < n_; ++i)
      IntervalBlocks(grid_, snp_.snpPos.data(), i, firstBlk_[i], lastBlk_[i]);
  }

  // The state changed (set-up or an accepted hotspot): its background
  // segments and the rates of its blocks.
  void SetState(const HotReg& hot) {
    state_ = &hot;
    base_.assign(numBlock_, Inter{0, 0});
    int nb = GridBkBlock(base_.data(), grid_, hot, snp_);
    base_.resize(nb);
    // The runs of background blocks behind the segments, in the same order.
    runs_.clear();
    for (int b = 0; b < numBlock_; ++b) {
      if (hot.bkTag[b] == 0 && (b == 0 || hot.bkTag[b - 1] == 1)) runs_.push_back({b, numBlock_});
      if (hot.bkTag[b] == 1 && b > 0 && hot.bkTag[b - 1] == 0) runs_.back().end = b;
    }
    baseSums_.assign(nb, nullptr);
    std::map<SegKey, std::vector<std::unique_ptr<SegSums>>> kept;
    for (int q = 0; q < nb; ++q) {
      if (base_[q].start >= base_[q].end) continue;
      SegKey key{base_[q].start, base_[q].end};
      auto it = segs_.find(key);
      if (it != segs_.end()) {
        kept[key] = std::move(it->second);
      } else if (kept.find(key) == kept.end()) {
        kept[key].resize(rates_.numTrial);
      }
    }
    segs_ = std::move(kept);
    for (int q = 0; q < nb; ++q) {
      if (base_[q].start >= base_[q].end) continue;
      baseSums_[q] = &segs_[SegKey{base_[q].start, base_[q].end}];
    }
    for (auto& v : accBase_) v.clear();
    for (auto& v : termBase_) v.clear();
    for (auto& v : ratesBase_) v.clear();
  }

  // Background fit of the real state (all its segments are whole).
  int StateBkRate(const HotReg& hot) {
    auto score = [&](int x) {
      double s = 0.0;
      for (size_t q = 0; q < base_.size(); ++q)
        if (base_[q].start < base_[q].end) s += Sums(q, x).full;
      return s;
    };
    return OutwardSearch(BkCentre(hot), rates_.numTrial, opt_.maxFail, score);
  }

  // Fits one candidate as AddOneHot does on a working copy of the state:
  // the background without the candidate's blocks, its own rate, its gain.
  void Fit(NewHot& cand) {
    cand.bkRateInd = CandBkRate(cand.inter.start, cand.inter.end);
    cand.hotRateInd = CandHotRate(cand, cand.bkRateInd, cand.dLik);
    EdgeCor(cand, grid_, snp_, win_);
  }

 private:
  // Uniform block rate x over the whole grid.
  const std::vector<double>& AccUni(int x) {
    std::vector<double>& acc = accUni_[x];
    if (acc.empty()) {
      acc.resize(n_ - 1);
      std::vector<int> uniform(numBlock_, x);
      for (int i = 0; i + 1 < n_; ++i)
        acc[i] = AccRateOf(grid_, snp_.snpPos.data(), uniform.data(),
                           rates_.trialRate.data(), i);
    }
    return acc;
  }

  // Sums of base segment q at uniform rate x, computed on first use.
  const SegSums& Sums(size_t q, int x) {
    std::unique_ptr<SegSums>& slot = (*baseSums_[q])[x];
    if (!slot) {
      slot.reset(new SegSums);
      const int a = base_[q].start, c = base_[q].end;
      const double* acc = AccUni(x).data();
      const int len = c - a + 1;
      std::vector<double> row(len, 0.0), col(len, 0.0);
      double full = 0.0;
      for (int i = a; i < c; ++i) {
        double total = 0.0;
        for (int j = i + 1; j <= c; ++j) {
          total += acc[j - 1];
          double t = LikCont(total, PairCurve(m_, i, j), table_);
          full += t;
          row[i - a] += t;
          col[j - a] += t;
        }
      }
      slot->full = full;
      slot->pre.assign(len, 0.0);
      slot->suf.assign(len, 0.0);
      for (int k = 1; k < len; ++k) slot->pre[k] = slot->pre[k - 1] + col[k];
      for (int k = len - 2; k >= 0; --k) slot->suf[k] = slot->suf[k + 1] + row[k];
    }
    return *slot;
  }

  // How a segment of the working copy is read from the base segments.
  struct Piece {
    int base;  // index of the base segment, or -1: summed directly
    int kind;  // 0 whole, 1 prefix ending at k, 2 suffix starting at k
    int k;
    Inter seg;
  };

  // SNP segment of the background run over grid points [gs, ge], by the
  // rules of GridBkBlock.
  Inter RunSegment(int gs, int ge) const {
    const double* g = grid_.gridPos.data();
    const double* p = snp_.snpPos.data();
    int k = static_cast<int>(std::upper_bound(p, p + n_, g[gs] - kPosEps) - p);
    int k2 = static_cast<int>(std::upper_bound(p, p + n_, g[ge] + kPosEps) - p);
    if (k2 < k) k2 = k;
    return Inter{k, k2 == n_ - 1 ? n_ - 1 : k2 - 1};
  }

  // A segment of the working copy that lies in base segment q.
  void AddPiece(int q, const Inter& sg) {
    if (sg.start >= sg.end) return;
    const Inter b = base_[q];
    Piece pc{-1, 0, 0, sg};
    if (sg.start == b.start && sg.end == b.end) {
      pc = {q, 0, 0, sg};
    } else if (sg.start == b.start && sg.end < b.end) {
      pc = {q, 1, sg.end - b.start, sg};
    } else if (sg.end == b.end && sg.start > b.start) {
      pc = {q, 2, sg.start - b.start, sg};
    }
    pieces_.push_back(pc);
  }

  // Background fit of the state with the blocks s .. e-1 left out: only the
  // runs that hold those blocks change, into the parts before and after.
  int CandBkRate(int s, int e) {
    pieces_.clear();
    firstBk_ = -1;
    const int nr = static_cast<int>(runs_.size());
    int q = 0;
    for (; q < nr && runs_[q].end <= s; ++q) {
      if (firstBk_ < 0) firstBk_ = runs_[q].start;
      AddPiece(q, base_[q]);
    }
    for (; q < nr && runs_[q].start < e; ++q) {
      const int gs = runs_[q].start, ge = runs_[q].end;
      if (gs < s) {
        if (firstBk_ < 0) firstBk_ = gs;
        AddPiece(q, RunSegment(gs, s));
      }
      if (e < ge) {
        if (firstBk_ < 0) firstBk_ = e;
        AddPiece(q, RunSegment(e, ge));
      }
    }
    for (; q < nr; ++q) {
      if (firstBk_ < 0) firstBk_ = runs_[q].start;
      AddPiece(q, base_[q]);
    }
    auto score = [&](int x) {
      double sum = 0.0;
      for (const Piece& pc : pieces_) {
        if (pc.base < 0) {
          sum += RegLik(AccUni(x).data(), pc.seg, m_, table_);
          continue;
        }
        const SegSums& ss = Sums(pc.base, x);
        sum += pc.kind == 0 ? ss.full : pc.kind == 1 ? ss.pre[pc.k] : ss.suf[pc.k];
      }
      return sum;
    };
    // The centre: the rate of the first background block, as BkCentre.
    const int c0 = state_->rateInd[firstBk_ >= 0 ? firstBk_ : 0];
    return OutwardSearch(c0, rates_.numTrial, opt_.maxFail, score);
  }

  // Longest pair distance the window reaches in this region: a window
  // longer than the region counts every pair once.
  int WindowSpan() const { return std::min(win_.winLen, n_ - 1); }

  // accRate and weighted window terms of the state with background rate b
  // (blocks of accepted hotspots keep their rates).
  void EnsureBase(int b) {
    if (!accBase_[b].empty()) return;
    std::vector<int>& rb = ratesBase_[b];
    rb.resize(numBlock_);
    for (int q = 0; q < numBlock_; ++q) rb[q] = state_->hotTag[q] == 0 ? b : state_->rateInd[q];
    std::vector<double>& acc = accBase_[b];
    acc.resize(n_ - 1);
    for (int i = 0; i + 1 < n_; ++i)
      acc[i] = AccRateOf(grid_, snp_.snpPos.data(), rb.data(), rates_.trialRate.data(), i);
    const int w = WindowSpan();
    std::vector<double>& term = termBase_[b];
    term.assign(static_cast<size_t>(n_) * w, 0.0);
    for (int i = 0; i + 1 < n_; ++i) {
      double total = 0.0;
      for (int d = 1; d <= w && i + d <= n_ - 1; ++d) {
        total += acc[i + d - 1];
        term[static_cast<size_t>(i) * w + d - 1] =
            win_.wt[d - 1] * LikCont(total, PairCurve(m_, i, i + d), table_);
      }
    }
  }

  // Upward fit of the candidate's own rate from the background b; gain is
  // set to the windowed likelihood at the chosen rate minus that at b.
  int CandHotRate(const NewHot& cand, int b, double& gain) {
    EnsureBase(b);
    const int s = cand.inter.start, e = cand.inter.end;
    const std::vector<double>& acc = accBase_[b];
    const std::vector<double>& term = termBase_[b];
    // Intervals that take a rate of the candidate's blocks.
    const int lo = static_cast<int>(
        std::lower_bound(lastBlk_.begin(), lastBlk_.end(), s) - lastBlk_.begin());
    const int hi = static_cast<int>(
        std::upper_bound(firstBlk_.begin(), firstBlk_.end(), e - 1) - firstBlk_.begin()) - 1;
    // The working copy's rates: every block outside accepted hotspots at b;
    // the candidate's blocks take each trial rate and get b back at the end.
    std::vector<int>& rb = ratesBase_[b];
    const int w = WindowSpan();
    std::vector<double>& accNew = accNew_;
    auto score = [&](int x) {
      if (lo > hi) return 0.0;
      for (int q = s; q < e; ++q) rb[q] = x;
      accNew.resize(hi - lo + 1);
      for (int i = lo; i <= hi; ++i)
        accNew[i - lo] = AccRateOf(grid_, snp_.snpPos.data(), rb.data(),
                                   rates_.trialRate.data(), i);
      double delta = 0.0;
      for (int i = std::max(0, lo - w + 1); i <= hi; ++i) {
        double total = 0.0;
        for (int d = 1; d <= w && i + d <= n_ - 1; ++d) {
          const int k = i + d - 1;
          total += (k >= lo && k <= hi) ? accNew[k - lo] : acc[k];
          if (k < lo) continue;
          double t = win_.wt[d - 1] * LikCont(total, PairCurve(m_, i, i + d), table_);
          delta += t - term[static_cast<size_t>(i) * w + d - 1];
        }
      }
      return delta;
    };
    // The centre, as BkCentre of the working copy: the background b, or the
    // rate of block 0 when no background block is left.
    const int c0 = firstBk_ >= 0 ? b : rb[0];
    const int best = UpwardSearch(c0, rates_.numTrial, opt_.maxFail, score, &gain);
    for (int q = s; q < e; ++q) rb[q] = b;
    return best;
  }

  RateSearch& rates_;
  Loci& loci_;
  DataLikMatrix& m_;
  LikTable& table_;
  WinWeight& win_;
  OptSr& opt_;
  GridRate& grid_;
  SNPRate& snp_;
  const int n_;
  const int numBlock_;
  const HotReg* state_ = nullptr;
  std::vector<int> firstBlk_, lastBlk_;
  std::vector<std::vector<double>> accUni_;
  std::vector<std::vector<double>> accBase_;
  std::vector<std::vector<double>> termBase_;
  std::vector<std::vector<int>> ratesBase_;
  std::vector<Inter> runs_;
  int firstBk_ = -1;
  std::map<SegKey, std::vector<std::unique_ptr<SegSums>>> segs_;
  std::vector<Inter> base_;
  std::vector<std::vector<std::unique_ptr<SegSums>>*> baseSums_;
  std::vector<Piece> pieces_;
  std::vector<double> accNew_;
};

// Number of curves at m.curveSrc: the table's rows, or the fast store.
int NumCurves(const DataLikMatrix& m, const LikTable& table) {
  if (m.curveSrc == table.configLik.data()) return table.numConfig;
  return static_cast<int>(m.pairLik.size() / table.numRate);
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
int FastAverWholeRegRate(RateSearch& rates, Loci& loci, DataLikMatrix& m, LikTable& table,
                         OptSr& opt, int numCurve) {
  const int n = m.numSnp;
  const int numRate = table.numRate;
  const double top = table.rateGrid[numRate - 1];
  const double step = top / (numRate - 1);
  std::vector<double> values(n - 1);
  auto fill = [&](int x) {
    for (int i = 0; i + 1 < n; ++i) values[i] = (loci.pos[i + 1] - loci.pos[i]) * rates.trialRate[x];
  };
  auto score = [&](int x) {
    fill(x);
    return WholeRegLik(values.data(), m, table);
  };
  // Largest value of each curve from grid point k on.
  std::vector<double> sufMax;
  double bound = 0.0, margin = 0.0;
  bool haveBound = false;
  auto makeBound = [&](int x0) {
    sufMax.resize(static_cast<size_t>(numCurve) * numRate);
    double maxAbs = 0.0;
    for (int c = 0; c < numCurve; ++c) {
      const double* y = m.curveSrc + static_cast<size_t>(c) * numRate;
      double* s = sufMax.data() + static_cast<size_t>(c) * numRate;
      s[numRate - 1] = y[numRate - 1];
      for (int k = numRate - 2; k >= 0; --k) s[k] = std::max(y[k], s[k + 1]);
      for (int k = 0; k < numRate; ++k) maxAbs = std::max(maxAbs, std::fabs(y[k]));
    }
    fill(x0);
    double u = 0.0, absSum = 0.0;
    long long terms = 0;
    for (int i = 0; i + 1 < n; ++i) {
      double total = 0.0;
      for (int j = i + 1; j < n; ++j) {
        total += values[j - 1];
        int k = numRate - 1;
        if (!(total > top)) {
          double q = total / step;
          k = q < numRate - 1 ? static_cast<int>(q) : numRate - 1;
        }
        const int row = m.pairRow[PairIndex(i, j, n)];
        double b = sufMax[static_cast<size_t>(row) * numRate + k];
        u += b;
        absSum += std::fabs(b);
        ++terms;
      }
    }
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
  return OutwardSearch(c0, rates.numTrial, opt.maxFail, score, cannotBeat);
}

// The potential-hot tags of the set-up; the same as MixSetBkTags.
void FastSetBkTags(HotReg& hot, GridRate& grid, SNPRate& snp, RateSearch& rates,
                   Loci& loci, DataLikMatrix& m, LikTable& table, OptSr& opt) {
  const int n = loci.numSnp;
  const int w = opt.tagSpan;
  const int numWin = n - w;
  std::vector<int> local(numWin), winOrder(numWin), intRate(n - 1), intOrder(n - 1);
  std::vector<double> work(n - 1);
  for (int i = 0; i < numWin; ++i) {
    Inter r = {i, i + w};
    local[i] = BestConstantRate(r, rates, loci, m, table, work.data(), r.start, r.end - 1);
  }
  BubbleSortInd(winOrder.data(), local.data(), numWin);
  for (int r = 0; r < numWin; ++r)
    for (int k = winOrder[r]; k < winOrder[r] + w; ++k) intRate[k] = local[r];
  BubbleSortInd(intOrder.data(), intRate.data(), n - 1);
  ReportCoverageAndTag(hot, grid, snp, rates, loci, opt, intRate.data(), intOrder.data());
}

}  // namespace

bool FastMixHot(RateSearch& rates, Loci& loci, DataLikMatrix& m, LikTable& table,
                WinWeight& win, HotReg& hot, OptSr& opt, FileNames& names) {
  GridRate grid;
  SNPRate snp;
  IniSearch(grid, snp, hot, loci, win);
  const int numBlock = grid.numGrid - 1;
  std::cout << "Initializing hot region..." << std::endl;
  FastSetBkTags(hot, grid, snp, rates, loci, m, table, opt);
  for (int b = 0; b < numBlock; ++b) {
    hot.freeTag[b] = 0;
    hot.hotTag[b] = 0;
  }
  const int a = FastAverWholeRegRate(rates, loci, m, table, opt, NumCurves(m, table));
  for (int b = 0; b < numBlock; ++b) hot.rateInd[b] = a;
  FastSearch fs(rates, loci, m, table, win, opt, grid, snp);
  fs.SetState(hot);
  const int c = fs.StateBkRate(hot);
  for (int b = 0; b < numBlock; ++b) hot.rateInd[b] = c;
  std::cout << "OK!" << std::endl;
  fs.SetState(hot);

  const int numCand = NumCandidates(grid.numGrid, win);
  std::vector<NewHot> cands(numCand);
  IniPossiHot(cands.data(), loci, win, grid, opt);

  // First available candidate of this sweep that lies inside each SNP
  // interval: the source of the copy rule.
  std::vector<int> firstLike(loci.numSnp, -1);
  const double refit = win.refitFrac * win.llrThrd;
  for (int t = 0;;) {
    std::cout << std::endl << std::endl << "ITERATION " << t << "." << std::endl;
    std::fill(firstLike.begin(), firstLike.end(), -1);
    for (int i = 0; i < numCand; ++i) {
      NewHot& cd = cands[i];
      cd.avail = HotAvailable(cd.inter, hot, grid, snp);
      if (cd.avail == 0) continue;
      const bool inside = cd.snpSpan == 0;
      const int source = inside ? firstLike[cd.snpStart] : -1;
      if (inside && source < 0) firstLike[cd.snpStart] = i;
      if (t > 0 && !(cd.dLik > refit)) continue;
      if (!inside) {
        fs.Fit(cd);
      } else if (source >= 0) {
        CopyNewHot(cd, cands[source], rates);
      }
    }
    const int before = hot.numHot;
    const bool goOn = CloseIteration(hot, cands.data(), grid, win, t);
    if (hot.numHot != before) fs.SetState(hot);
    if (!goOn) break;
  }
  return WriteRes(names, loci, rates, hot, win);
}
