/*
 * Builds the analysis input of a planned window from its stretch, runs the region analysis on it,
 * and turns the answer from kb and window-relative sites back into bp and core ownership.
 * AnalyseWindow and WindowOneRateFit both go through Analyse and differ only in the flags they
 * pass. The stretch, plan and table are read-only there, and each run builds its own input and
 * result. RunParallel and RunWindows spread such runs over threads and know windows only by index,
 * so the caller's function must store each result.
 */
#include "window_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>

#include "region.h"
#include "vcf_calls.h"

namespace qz {

namespace {

// A stream buffer that drops what is written to it: the transcript of a
// window's analysis.
class NullBuf : public std::streambuf {
 protected:
  // Returning eof would tell the stream that the write failed, so an eof argument is answered with
  // 0.
  int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

// Fixes the row order first, then fills the matrix one SNP at a time. Needs w.first to w.last to
// be valid indices into the stretch's kept SNPs.
void WindowInput(const Stretch& s, const WindowPlan& w, Sequ& raw, Loci& loci) {
  const int numSnp = w.last - w.first + 1;
  std::vector<std::pair<int, int>> rows;  // sample, slot (-1: the genotype)
  for (int i = 0; i < s.numSample; ++i) {
    if (w.genotypes) {
      rows.push_back({i, -1});
    } else {
      // A haploid sample gives one row and a diploid one two adjacent rows: ploidies 2, 1, 2 make
      // 5 sequences.
      for (int h = 0; h < s.ploidy[static_cast<size_t>(i)]; ++h) rows.push_back({i, h});
    }
  }
  raw.numSeq = static_cast<int>(rows.size());
  raw.numSnp = numSnp;
  raw.ploidy = w.genotypes ? 2 : 1;
  raw.seq.assign(static_cast<size_t>(raw.numSeq) * numSnp, '?');
  for (int k = 0; k < numSnp; ++k) {
    // The stretch stores calls by SNP and the analysis wants them by sequence, so this loop
    // transposes as it copies.
    const unsigned char* c = s.calls.data() + (static_cast<size_t>(w.first + k) * s.numSample) * 2;
    for (size_t r = 0; r < rows.size(); ++r) {
      const unsigned char a = c[2 * rows[r].first], b = c[2 * rows[r].first + 1];
      int ch;
      if (rows[r].second >= 0) {
        ch = AlleleChar(rows[r].second == 0 ? a : b);
      } else {
        ch = GenotypeChar(a, b);
      }
      raw.seq[r * static_cast<size_t>(numSnp) + static_cast<size_t>(k)] = ch;
    }
  }
  loci.numSnp = numSnp;
  loci.pos.resize(static_cast<size_t>(numSnp));
  // bp / 1000 is the double nearest to the 3-decimal kb a locs file holds.
  for (int k = 0; k < numSnp; ++k)
    loci.pos[static_cast<size_t>(k)] =
        s.kb.empty() ? static_cast<double>(s.pos[static_cast<size_t>(w.first + k)]) / 1000.0
                     : s.kb[static_cast<size_t>(w.first + k)];
}

// Rounds rather than truncates, because a kb value times 1000 can land just below the whole bp it
// stands for.
void GridToBed(double xKb, double yKb, long long& start, long long& end) {
  start = std::llround(xKb * 1000.0);
  end = std::llround(yKb * 1000.0);
}

void BedToGridBp(long long start, long long end, long long& xBp, long long& yBp) {
  xBp = start;
  yBp = end;
}

// Builds the window's input again, so the fraction is over the characters the analysis sees: a
// genotype counts as one character, not two alleles.
double MissingFraction(const Stretch& s, const WindowPlan& w) {
  Sequ raw;
  Loci loci;
  WindowInput(s, w, raw, loci);
  // Without rows the division below would be 0 by 0.
  if (raw.seq.empty()) return 0.0;
  const size_t missing = static_cast<size_t>(std::count(raw.seq.begin(), raw.seq.end(), '?'));
  return static_cast<double>(missing) / static_cast<double>(raw.seq.size());
}

namespace {

// The transcript is discarded; everything kept from the run goes through RegionResult. When the
// run fails, the rate indices stay at -1 and there are no calls.
WindowResult Analyse(const Stretch& s, const WindowPlan& w, const LikTable& table, const RunOptions& run,
                     bool firstIterationOnly, bool oneRateFitOnly, bool refitBackground, WorkPool* pool) {
  const auto t0 = std::chrono::steady_clock::now();
  Sequ raw;
  Loci loci;
  WindowInput(s, w, raw, loci);
  RegionSettings settings;
  settings.run = run;
  settings.firstIterationOnly = firstIterationOnly;
  settings.refitBackground = refitBackground;
  settings.oneRateFitOnly = oneRateFitOnly;
  settings.pool = pool;
  settings.program = "quenzar-scan";
  settings.dataName = s.chrom + ":" + std::to_string(w.firstBp) + "-" + std::to_string(w.lastBp);
  settings.locsName = settings.dataName;
  NullBuf null;
  std::ostream transcript(&null);
  const RegionResult res = AnalyseRegion(table, raw, loci, settings, transcript);
  WindowResult out;
  out.ok = res.ok;
  out.reason = res.reason;
  out.selected = res.selected.numSnp;
  if (res.ok) {
    out.searchBkRateInd = res.bkRateInd;
    // A negative refit index means no refit was made, and the search's own background stands in
    // for it.
    out.bkRateInd = res.refitBkRateInd >= 0 ? res.refitBkRateInd : res.bkRateInd;
    out.wholeRateInd = res.wholeRateInd;
    auto call = [&](const HotspotCall& h) {
      WindowCall c;
      GridToBed(h.start, h.end, c.start, c.end);
      c.rateInd = h.rateInd;
      c.gain = h.gain;
      // The midpoint m on the BED axis, where the SNP at POS P sits at P:
      // it belongs to the core that holds POS floor(m).
      const double mid = (static_cast<double>(c.start) + static_cast<double>(c.end)) / 2.0;
      // The upper bound is coreTo + 1, exclusive, because a midpoint can end in .5. A call from
      // 1000 to 2001 has its midpoint at 1500.5: a core ending at 1500 owns it, and the next one,
      // starting at 1501, does not.
      c.owned = mid >= static_cast<double>(w.coreFrom) && mid < static_cast<double>(w.coreTo) + 1.0;
      return c;
    };
    for (const HotspotCall& h : res.hotspots) out.calls.push_back(call(h));
    // Selected sites are counted from the window's first SNP, so w.first is added to index the
    // stretch. The core test keeps a SNP shared by two overlapping windows from being listed by
    // both.
    for (int k : res.selectedSite) {
      const long long p = s.pos[static_cast<size_t>(w.first + k)];
      if (p >= w.coreFrom && p <= w.coreTo) out.mapSnps.push_back(p);
    }
    out.haveFirstBest = res.haveFirstBest;
    if (res.haveFirstBest) out.firstBest = call(res.firstBest);
  }
  if (!res.ok)
    for (int k = w.first; k <= w.last; ++k) {
      const long long p = s.pos[static_cast<size_t>(k)];
      if (p >= w.coreFrom && p <= w.coreTo) out.mapSnps.push_back(p);
    }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return out;
}

}  // namespace

WindowResult AnalyseWindow(const Stretch& s, const WindowPlan& w, const LikTable& table,
                           const RunOptions& run, bool firstIterationOnly, bool refitBackground,
                           WorkPool* pool) {
  return Analyse(s, w, table, run, firstIterationOnly, false, refitBackground, pool);
}

WindowResult WindowOneRateFit(const Stretch& s, const WindowPlan& w, const LikTable& table,
                              const RunOptions& run) {
  return Analyse(s, w, table, run, false, true, false, nullptr);
}

// The calling thread is one of the workers, so at most threads - 1 are started.
void RunParallel(int count, int threads, const std::function<void(int)>& work,
                 const std::function<void(int)>& progress) {
  std::atomic<int> next{0};
  std::mutex lock;
  int done = 0;
  // The first exception thrown by a work item: no item starts after it,
  // and it is thrown again once every thread has stopped (one that left a
  // thread's function would end the process).
  std::exception_ptr error;
  auto worker = [&]() {
    // fetch_add hands each k to one thread only, in rising order.
    for (int k; (k = next.fetch_add(1)) < count;) {
      try {
        work(k);
      } catch (...) {
        std::lock_guard<std::mutex> g(lock);
        if (!error) error = std::current_exception();
        // Moves the counter to the end so that the other workers find nothing more to claim; items
        // already running still finish.
        next.store(count);
        return;
      }
      std::lock_guard<std::mutex> g(lock);
      progress(++done);
    }
  };
  // With count 0 this gives one worker, which finds no item and returns.
  const int n = std::max(1, std::min(threads, count));
  std::vector<std::thread> pool;
  for (int t = 1; t < n; ++t) pool.emplace_back(worker);
  worker();
  // The workers use this function's locals by reference, so all must be joined before it returns
  // or throws.
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

void RunWindows(WorkPool& pool, const std::vector<WindowPlan>& windows,
                const std::function<void(int)>& analyse,
                const std::function<void(int)>& progress) {
  std::vector<int> order(windows.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  auto sites = [&](int k) {
    const WindowPlan& w = windows[static_cast<size_t>(k)];
    // One less than the number of kept SNPs, which is enough for comparing windows.
    return w.last - w.first;
  };
  // Windows of equal size keep their order: sizes 40, 90, 90 start as 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sites(a) > sites(b); });
  int done = 0;
  pool.Tasks(
      static_cast<int>(order.size()), [&](int t) { analyse(order[static_cast<size_t>(t)]); },
      [&](int) { progress(++done); });
}

}  // namespace qz
