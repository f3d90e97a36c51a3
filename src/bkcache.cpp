#include "bkcache.h"

#include <algorithm>

#include "mixliktool.h"
#include "regliktool.h"
#include "truncliktool.h"
#include "workpool.h"

BackgroundSums::BackgroundSums(const SearchRefs& ref) : ref_(ref), accUni_(ref.rates.numTrial) {
  for (auto& u : accUni_) u.reset(new Uniform);
}

size_t BackgroundSums::FitBytes() { return sizeof(Fit); }

void BackgroundSums::KeepFits(int minLen, int maxLen) {
  keepMin_ = minLen;
  keepMax_ = maxLen;
  const int numBlock = ref_.grid.numGrid - 1;
  fits_.assign(numBlock > 0 && maxLen >= minLen
                   ? static_cast<size_t>(numBlock) * (maxLen - minLen + 1)
                   : 0,
               Fit{});
}

void BackgroundSums::SetState(const HotReg& hot) {
  state_ = &hot;
  std::vector<Inter> runs = BackgroundRuns(hot);
  const bool sameRuns =
      runsStamp_ > 0 && runs.size() == runs_.size() &&
      std::equal(runs.begin(), runs.end(), runs_.begin(),
                 [](const Inter& a, const Inter& b) { return a.start == b.start && a.end == b.end; });
  if (!sameRuns) ++runsStamp_;
  runs_ = std::move(runs);
  base_.resize(runs_.size());
  for (size_t q = 0; q < runs_.size(); ++q)
    base_[q] = RunSegment(ref_.grid, ref_.snp, runs_[q].start, runs_[q].end);
  // Keep the sums of segments that survive; drop the others.
  std::map<std::pair<int, int>, Slots> kept;
  for (const Inter& b : base_) {
    if (b.start >= b.end) continue;
    const std::pair<int, int> key(b.start, b.end);
    auto it = segs_.find(key);
    if (it != segs_.end()) {
      kept[key] = std::move(it->second);
    } else if (kept.find(key) == kept.end()) {
      Slots& slots = kept[key];
      slots.resize(ref_.rates.numTrial);
      for (auto& slot : slots) slot.reset(new SegSums);
    }
  }
  segs_ = std::move(kept);
  prefix_.resize(static_cast<size_t>(ref_.rates.numTrial));
  for (auto& p : prefix_) p.reset(new Prefix);
  baseSums_.assign(base_.size(), nullptr);
  tailFrom_.assign(base_.size() + 1, 0);
  for (size_t q = 0; q < base_.size(); ++q) {
    const bool pairs = base_[q].start < base_[q].end;
    if (pairs) baseSums_[q] = &segs_[std::make_pair(base_[q].start, base_[q].end)];
    tailFrom_[q + 1] = tailFrom_[q] + (pairs ? 1 : 0);
  }
}

const std::vector<double>& BackgroundSums::AccUni(int x) {
  Uniform& u = *accUni_[x];
  if (u.ready.load(std::memory_order_acquire)) return u.acc;
  std::call_once(u.filled, [&] {
    const int n = ref_.snp.numSnp;
    u.acc.resize(n - 1);
    for (int i = 0; i + 1 < n; ++i)
      u.acc[i] = AccRateWith(ref_.grid, ref_.snp.snpPos.data(), i,
                             [&](int) { return ref_.rates.trialRate[x]; });
    u.ready.store(true, std::memory_order_release);
  });
  return u.acc;
}

const BackgroundSums::SegSums& BackgroundSums::Sums(size_t q, int x) {
  SegSums& ss = *(*baseSums_[q])[x];
  if (ss.ready.load(std::memory_order_acquire)) return ss;
  std::call_once(ss.filled, [&] {
    const int a = base_[q].start, c = base_[q].end;
    const double* acc = AccUni(x).data();
    const int len = c - a + 1;
    std::vector<double> row(len, 0.0), col(len, 0.0);
    double full = 0.0;
    const CurveReader read(ref_.table);
    for (int i = a; i < c; ++i) {
      double total = 0.0;
      // The rows of the pairs (i, j) lie one after the other.
      const int* rowOf = ref_.m.pairRow.data() + PairIndex(i, i + 1, ref_.m.numSnp);
      for (int j = i + 1; j <= c; ++j) {
        total += acc[j - 1];
        double t = read(total, ref_.m.curveSrc + static_cast<long long>(rowOf[j - i - 1]) * ref_.m.numRate);
        full += t;
        row[i - a] += t;
        col[j - a] += t;
      }
    }
    ss.full = full;
    ss.pre.assign(len, 0.0);
    ss.suf.assign(len, 0.0);
    for (int k = 1; k < len; ++k) ss.pre[k] = ss.pre[k - 1] + col[k];
    for (int k = len - 2; k >= 0; --k) ss.suf[k] = ss.suf[k + 1] + row[k];
    ss.ready.store(true, std::memory_order_release);
  });
  return ss;
}

void BackgroundSums::FillSums(const std::vector<int>& trials) {
  if (pool_ == nullptr || pool_->Threads() < 2 || trials.empty()) return;
  // The base segments of two SNPs or more, longest first, each at every
  // trial: the largest fills are handed out first.
  std::vector<int> order;
  for (size_t q = 0; q < base_.size(); ++q)
    if (baseSums_[q] != nullptr) order.push_back(static_cast<int>(q));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return base_[a].end - base_[a].start > base_[b].end - base_[b].start;
  });
  const long long nx = static_cast<long long>(trials.size());
  pool_->Loop(static_cast<long long>(order.size()) * nx, 1, [&](long long b, long long e) {
    for (long long k = b; k < e; ++k)
      Sums(static_cast<size_t>(order[static_cast<size_t>(k / nx)]), trials[static_cast<size_t>(k % nx)]);
  });
}

int BackgroundSums::StateBkRate() {
  std::vector<Piece> pieces;
  for (size_t q = 0; q < base_.size(); ++q) AddPiece(pieces, static_cast<int>(q), base_[q]);
  auto score = [&](int x) { return Score(pieces, x); };
  // The trials the search will certainly score are filled at once, on
  // every thread.
  return OutwardSearch(BkCentre(*state_), ref_.rates.numTrial, ref_.opt.maxFail, score, nullptr,
                       [&](const std::vector<int>& trials) { FillSums(trials); });
}

void BackgroundSums::PrepareFits(const std::vector<Inter>& cands) {
  if (pool_ == nullptr || pool_->Threads() < 2) return;
  // The centres of the candidates whose fit is not kept: each such search
  // scores its centre and the distances up to maxFail around it, and each
  // score reads every base segment's sums at its trial.
  const int numTrial = ref_.rates.numTrial, maxFail = ref_.opt.maxFail;
  std::vector<char> need(static_cast<size_t>(numTrial), 0);
  for (const Inter& c : cands) {
    const int s = c.start, e = c.end;
    int before = 0, after = 0;
    const int firstBk = CandReach(s, e, before, after);
    const int c0 = state_->rateInd[firstBk >= 0 ? firstBk : 0];
    if (Holds(KeptFit(s, e), c0)) continue;
    for (int d = -maxFail; d <= maxFail; ++d)
      if (c0 + d >= 0 && c0 + d < numTrial) need[static_cast<size_t>(c0 + d)] = 1;
  }
  std::vector<int> trials;
  for (int x = 0; x < numTrial; ++x)
    if (need[static_cast<size_t>(x)]) trials.push_back(x);
  FillSums(trials);
}

void BackgroundSums::AddPiece(std::vector<Piece>& pieces, int q, const Inter& seg) const {
  if (seg.start >= seg.end) return;
  const Inter b = base_[q];
  Piece pc{-1, 0, 0, seg};
  if (seg.start == b.start && seg.end == b.end) {
    pc = {q, 0, 0, seg};
  } else if (seg.start == b.start && seg.end < b.end) {
    pc = {q, 1, seg.end - b.start, seg};
  } else if (seg.end == b.end && seg.start > b.start) {
    pc = {q, 2, seg.start - b.start, seg};
  }
  pieces.push_back(pc);
}

const BackgroundSums::Prefix& BackgroundSums::PrefixSums(int x) {
  Prefix& p = *prefix_[static_cast<size_t>(x)];
  if (p.ready.load(std::memory_order_acquire)) return p;
  std::call_once(p.filled, [&] {
    p.sum.assign(base_.size() + 1, 0.0);
    p.full.assign(base_.size(), 0.0);
    p.tail.clear();
    double sum = 0.0;
    for (size_t q = 0; q < base_.size(); ++q) {
      if (base_[q].start < base_[q].end) {
        p.full[q] = Sums(q, x).full;
        p.tail.push_back(p.full[q]);
        sum += p.full[q];
      }
      p.sum[q + 1] = sum;
    }
    p.ready.store(true, std::memory_order_release);
  });
  return p;
}

double BackgroundSums::Score(const std::vector<Piece>& pieces, int x, int before, int after) {
  const Prefix* pre = before > 0 || after >= 0 ? &PrefixSums(x) : nullptr;
  double sum = before > 0 ? pre->sum[static_cast<size_t>(before)] : 0.0;
  for (const Piece& pc : pieces) {
    if (pc.base < 0) {
      sum += RegLik(AccUni(x).data(), pc.seg, ref_.m, ref_.table);
      continue;
    }
    const SegSums& ss = Sums(pc.base, x);
    sum += pc.kind == 0 ? ss.full : pc.kind == 1 ? ss.pre[pc.k] : ss.suf[pc.k];
  }
  if (after >= 0 && plainTail_) {
    for (size_t q = static_cast<size_t>(after); q < base_.size(); ++q)
      if (base_[q].start < base_[q].end) sum += pre->full[q];
  } else if (after >= 0) {
    // The whole sums of the segments from `after` on, one after the other
    // (four to a step of the loop).
    const double* f = pre->tail.data() + tailFrom_[static_cast<size_t>(after)];
    const double* end = pre->tail.data() + pre->tail.size();
    for (; end - f >= 4; f += 4) {
      sum += f[0];
      sum += f[1];
      sum += f[2];
      sum += f[3];
    }
    for (; f < end; ++f) sum += *f;
  }
  return sum;
}

int BackgroundSums::CandReach(int s, int e, int& before, int& after) const {
  int firstBk = -1;
  const int nr = static_cast<int>(runs_.size());
  // The runs wholly before the candidate, those it meets, and those wholly
  // after it; the first background block that remains.
  before = static_cast<int>(
      std::partition_point(runs_.begin(), runs_.end(), [&](const Inter& r) { return r.end <= s; }) -
      runs_.begin());
  if (before > 0) firstBk = runs_[0].start;
  after = before;
  for (; after < nr && runs_[after].start < e; ++after) {
    if (firstBk >= 0) continue;
    if (runs_[after].start < s) {
      firstBk = runs_[after].start;
    } else if (e < runs_[after].end) {
      firstBk = e;
    }
  }
  if (after < nr && firstBk < 0) firstBk = runs_[after].start;
  return firstBk;
}

void BackgroundSums::CandPieces(int s, int e, int before, int after,
                                std::vector<Piece>& pieces) const {
  pieces.clear();
  pieces.reserve(static_cast<size_t>(after - before) * 2);
  for (int q = before; q < after; ++q) {
    const int gs = runs_[q].start, ge = runs_[q].end;
    if (gs < s) AddPiece(pieces, q, RunSegment(ref_.grid, ref_.snp, gs, s));
    if (e < ge) AddPiece(pieces, q, RunSegment(ref_.grid, ref_.snp, e, ge));
  }
}

double BackgroundSums::CandScore(int s, int e, int x) {
  int before = 0, after = 0;
  std::vector<Piece> pieces;
  CandReach(s, e, before, after);
  CandPieces(s, e, before, after, pieces);
  return Score(pieces, x, before, after);
}

BackgroundSums::Fit* BackgroundSums::KeptFit(int s, int e) {
  if (e - s < keepMin_ || e - s > keepMax_ || s < 0 || e > ref_.grid.numGrid - 1) return nullptr;
  return &fits_[static_cast<size_t>(s) * (keepMax_ - keepMin_ + 1) + (keepMax_ - (e - s))];
}

int BackgroundSums::CandBkRate(int s, int e, int& firstBk) {
  int before = 0, after = 0;
  firstBk = CandReach(s, e, before, after);
  // The centre: the rate of the first background block, as BkCentre.
  const int c0 = state_->rateInd[firstBk >= 0 ? firstBk : 0];
  Fit* fit = KeptFit(s, e);
  if (Holds(fit, c0)) return fit->rate;
  std::vector<Piece> pieces;
  CandPieces(s, e, before, after, pieces);
  const int rate = OutwardSearch(c0, ref_.rates.numTrial, ref_.opt.maxFail,
                                 [&](int x) { return Score(pieces, x, before, after); });
  if (fit != nullptr) *fit = Fit{runsStamp_, c0, rate};
  return rate;
}
