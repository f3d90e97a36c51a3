// The hotspot fits of one search run, reading again only the windowed pairs
// that a candidate changes.
//
// For a background rate b (every block outside accepted hotspots at b, the
// blocks of accepted hotspots at their own rates) the cache holds, computed
// on first use:
// - acc[i]: the interval value of interval i under that map;
// - term[i * w + d - 1]: wt[d - 1] times the curve of the pair (i, i + d) at
//   its rate, for d = 1 .. w, w = min(winLen, numSnp - 1) (0 past the last
//   SNP);
// - the block rates of that map (a trial sets the candidate's blocks and
//   puts b back at the end).
// A trial rate x of a candidate changes only the intervals lo .. hi that
// read its blocks; the score of the trial is the sum, over the windowed
// pairs that span any of them, of the new term minus the cached one: the
// windowed likelihood of the trial map minus that of the map at b, all the
// other pairs cancelling. The upward search compares these deltas, and the
// gain is the delta at the chosen rate.
// Memory: per background rate visited, numSnp * (w + 1) doubles and
// numGrid - 1 ints; all of it is dropped when the state changes. The cache
// of a background rate is filled once: its interval values by the first
// thread that needs it, its rows of terms by every thread that needs it
// before they are all filled.
//
// A candidate's fit reads only the block rates of its reach: the blocks of
// the intervals first .. hi + w - 1 (its windowed pairs). When a candidate
// is fitted again in a later state with the same background rate and the
// same centre, and no block of its reach has changed its rate in the map
// (a block's rate in the map at b is b outside accepted hotspots, its own
// rate inside one), every trial scores what it scored before, so the
// earlier choice and gain are returned as they are. Memory: one record per
// candidate of the grid.
#ifndef QUENZAR_WINCACHE_H
#define QUENZAR_WINCACHE_H

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "records.h"
#include "searchrefs.h"

class WindowTerms {
 public:
  // The arguments stay alive, and the grid and SNP positions unchanged,
  // while the cache is in use.
  explicit WindowTerms(const SearchRefs& ref);

  // The state was set up or changed; hot stays alive and unchanged until
  // the next call.
  void SetState(const HotReg& hot);

  // The candidate's own rate (MixMaxHotRate's choice on the working copy
  // whose background is b), searched upward from b, or from the rate of
  // block 0 when no background block is left (anyBackground false); gain
  // receives the windowed likelihood at the chosen rate minus that at b.
  // Several threads may call it at once between two SetState calls.
  int CandHotRate(const NewHot& cand, int b, bool anyBackground, double& gain);

  // Bytes of the record kept per candidate.
  static size_t FitBytes();

  // true: every pair read one at a time by CurveReader, none two at a time
  // (the straightforward reads that tests compare the fits with, to the
  // bit).
  void UseScalarReads(bool scalar) { scalarReads_ = scalar; }

 private:
  // The map at one background rate. Its block rates and interval values
  // are filled by the first thread that needs it; its rows of terms, in
  // chunks, by every thread that needs it before they are all filled (the
  // others would otherwise wait for one thread to fill them all).
  struct Base {
    std::once_flag filled;           // rates, acc and term's size
    std::atomic<bool> ready{false};  // set once every row is filled
    std::atomic<int> nextChunk{0};   // the next chunk of rows to fill
    std::atomic<int> doneChunks{0};  // chunks filled
    std::vector<double> acc;   // interval values
    std::vector<double> term;  // weighted terms
    std::vector<int> rates;    // block rates
    // Every term is finite: the map itself as a trial then scores exactly 0.
    std::atomic<bool> finite{true};
  };
  const Base& EnsureBase(int b);
  // Interval values with every block at trial rate x, filled on first use.
  struct Uniform {
    std::once_flag filled;
    std::atomic<bool> ready{false};
    std::vector<double> acc;
  };
  const std::vector<double>& UniformAt(int x);
  // AccRateWith of interval i, its blocks read from firstBlk_ and lastBlk_
  // in place of being found again: the same arithmetic, the same value.
  template <class RateOf>
  double IntervalValue(int i, const RateOf& rateOf) const {
    const double* pos = ref_.snp.snpPos.data();
    const int k = firstBlk_[static_cast<size_t>(i)], j = lastBlk_[static_cast<size_t>(i)];
    const double x = pos[i], y = pos[i + 1];
    if (j <= k) return (y - x) * rateOf(k);
    double v = (ref_.grid.gridPos[static_cast<size_t>(k) + 1] - x) * rateOf(k);
    for (int b = k + 1; b < j; ++b) v += ref_.grid.gridLen * rateOf(b);
    v += (y - ref_.grid.gridPos[static_cast<size_t>(j)]) * rateOf(j);
    return v;
  }

  const SearchRefs ref_;
  const int n_;
  const int w_;
  const HotReg* state_ = nullptr;
  unsigned long long stamp_ = 0;  // unique to each SetState of any cache
  // Blocks read by each interval: firstBlk_[i] .. lastBlk_[i], both
  // ascending in i.
  std::vector<int> firstBlk_, lastBlk_;
  // The curve of the windowed pair (i, i + d) at curve_[i * w + d - 1].
  std::vector<const double*> curve_;
  // By background rate; remade by SetState.
  std::vector<std::unique_ptr<Base>> base_;
  // By trial rate.
  std::vector<std::unique_ptr<Uniform>> uniform_;
  // SetState calls so far, and per block the call at which its rate in the
  // maps last changed (in or out of an accepted hotspot, or another rate
  // inside one), with what it was then: -1 outside accepted hotspots, the
  // hotspot's rate inside one.
  unsigned long long stateNo_ = 0;
  std::vector<unsigned long long> blockStamp_;
  std::vector<int> blockRate_;
  // The last fit of each candidate (index as in the search's candidate
  // list); state 0: none. Each candidate is fitted by one thread at a time.
  struct Fit {
    unsigned long long state = 0;
    int b = -1, c0 = -1;
    bool finite = false;
    int rate = 0;
    double gain = 0.0;
  };
  std::vector<Fit> fits_;
  bool scalarReads_ = false;
};

#endif
