// The background fits of one search run, sharing their sums between the
// candidates.
//
// The background of the state is a list of base segments, one per
// background run (BackgroundRuns, RunSegment). For every base segment
// [a, c] and every uniform trial rate x that a fit visits, the cache holds,
// computed on first use from one pass over the segment's pairs:
// - full: the likelihood of all pairs i < j of [a, c], summed in RegLik's
//   order (so a whole segment scores exactly as RegLik scores it);
// - pre[k - a]: the sum over the pairs with j <= k (the prefix segment
//   [a, k]), accumulated column by column;
// - suf[k - a]: the sum over the pairs with i >= k (the suffix segment
//   [k, c]), accumulated row by row.
// Leaving a candidate's blocks out cuts each run that holds them into a part
// before and a part after; their segments are a prefix and a suffix of the
// run's base segment (any other shape, which the position tolerance can
// make, is summed directly by RegLik). So a candidate's background score is
// a sum of cached values. When the state changes, base segments that keep
// their SNP range keep their sums.
// Memory: per base segment and visited rate, 2 (c - a + 1) + 1 doubles; per
// visited rate, numSnp - 1 interval values of the uniform map. A slot is
// filled once, by the first thread that needs it; the others wait for it.
#ifndef QUENZAR_BKCACHE_H
#define QUENZAR_BKCACHE_H

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "records.h"
#include "searchrefs.h"

class WorkPool;

class BackgroundSums {
 public:
  // The arguments stay alive, and the grid and SNP positions unchanged,
  // while the cache is in use.
  explicit BackgroundSums(const SearchRefs& ref);

  // Threads that StateBkRate fills its sums on (null: the calling thread).
  void SetPool(WorkPool* pool) { pool_ = pool; }

  // Keeps the last fit of every candidate of lengths minLen .. maxLen
  // blocks (one record each): a candidate's fit reads only the state's
  // background runs and the rate of its first background block, so while
  // both are what they were at its last fit, CandBkRate returns that fit's
  // choice without the search.
  void KeepFits(int minLen, int maxLen);
  // Bytes of the record KeepFits keeps per candidate.
  static size_t FitBytes();

  // The state was set up or changed: its base segments. hot stays alive
  // and unchanged until the next call.
  void SetState(const HotReg& hot);

  // Background fit of the state itself (MixMaxBkRate's choice).
  int StateBkRate();

  // The candidates (blocks start .. end-1) that a sweep is about to fit:
  // with a pool, the sums their searches will certainly read are filled
  // first, on every thread (the fits then find them filled; the same
  // values as filled by the fits themselves).
  void PrepareFits(const std::vector<Inter>& cands);

  // Background fit of the state with the blocks s .. e-1 left out (the
  // choice MixMaxBkRate makes on a working copy with those blocks tagged);
  // firstBk receives the first background block that remains, or -1.
  // Several threads may call it at once between two SetState calls.
  int CandBkRate(int s, int e, int& firstBk);

  // The score CandBkRate's search gives trial rate x for the candidate s ..
  // e-1 (the background likelihood with its blocks left out). With
  // UsePlainTail(true) the whole sums of the segments after the candidate
  // are added by a loop over every base segment instead (the
  // straightforward sum that tests compare the scores with, to the bit).
  double CandScore(int s, int e, int x);
  void UsePlainTail(bool plain) { plainTail_ = plain; }

 private:
  struct SegSums {
    std::once_flag filled;
    std::atomic<bool> ready{false};  // set once filled
    double full = 0.0;
    std::vector<double> pre, suf;  // index k - a
  };
  struct Uniform {
    std::once_flag filled;
    std::atomic<bool> ready{false};
    std::vector<double> acc;
  };
  // How a segment of the fit is read: from base segment `base` whole (kind
  // 0), as its prefix ending at k (1) or its suffix starting at k (2), or
  // summed directly (base -1).
  struct Piece {
    int base;
    int kind;
    int k;
    Inter seg;
  };
  using Slots = std::vector<std::unique_ptr<SegSums>>;
  // At one trial rate: sum[q], the whole sums of base segments 0 .. q-1
  // added in order from 0 (the start of every candidate's score), and
  // full[q], base segment q's whole sum (0 when it holds fewer than two
  // SNPs); tail, the whole sums of the base segments of two SNPs or more,
  // in order (those after a candidate start at tailFrom_[after]).
  struct Prefix {
    std::once_flag filled;
    std::atomic<bool> ready{false};
    std::vector<double> sum, full, tail;
  };

  const std::vector<double>& AccUni(int x);
  const SegSums& Sums(size_t q, int x);
  // With a pool of two threads or more: the sums of every base segment at
  // each of the trials, filled on the pool's threads.
  void FillSums(const std::vector<int>& trials);
  void AddPiece(std::vector<Piece>& pieces, int q, const Inter& seg) const;
  // The runs before the candidate s .. e-1 (0 .. before-1) and after it
  // (from after on); returns the first background block that remains, or
  // -1.
  int CandReach(int s, int e, int& before, int& after) const;
  // The pieces of the runs before .. after-1, which the candidate meets.
  void CandPieces(int s, int e, int before, int after, std::vector<Piece>& pieces) const;
  // The score at x: the whole sums of base segments 0 .. before-1, then the
  // pieces, then the whole sums of base segments from `after` on, in order.
  double Score(const std::vector<Piece>& pieces, int x, int before = 0, int after = -1);
  const Prefix& PrefixSums(int x);

  const SearchRefs ref_;
  WorkPool* pool_ = nullptr;
  const HotReg* state_ = nullptr;
  // Interval values of the uniform map at each trial rate, filled on use.
  std::vector<std::unique_ptr<Uniform>> accUni_;
  // The state's runs of background blocks and their base segments.
  std::vector<Inter> runs_;
  std::vector<Inter> base_;
  // Sums by the SNP range of a segment, one slot per trial rate, each
  // filled on first use; base segment q reads baseSums_[q] (null when it
  // holds fewer than two SNPs).
  std::map<std::pair<int, int>, Slots> segs_;
  std::vector<Slots*> baseSums_;
  // By base segment q: how many base segments before q hold two SNPs or
  // more (numBase + 1 entries).
  std::vector<int> tailFrom_;
  bool plainTail_ = false;
  // By trial rate, remade by SetState.
  std::vector<std::unique_ptr<Prefix>> prefix_;
  // SetState calls that changed the background runs (0: none yet).
  unsigned long long runsStamp_ = 0;
  // The last fit of each kept candidate, at (s * (maxLen - minLen + 1) +
  // maxLen - (e - s)); runs 0: none. Each candidate is fitted by one
  // thread at a time.
  struct Fit {
    unsigned long long runs = 0;
    int c0 = -1;
    int rate = 0;
  };
  int keepMin_ = 0, keepMax_ = -1;
  std::vector<Fit> fits_;
  // The last fit of candidate s .. e-1, or null when no fit of that length
  // and place is kept.
  Fit* KeptFit(int s, int e);
  // The kept fit f still holds for a search from centre c0.
  bool Holds(const Fit* f, int c0) const { return f != nullptr && f->runs == runsStamp_ && f->c0 == c0; }
};

#endif
