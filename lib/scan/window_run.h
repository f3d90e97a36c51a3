// The analysis of the windows of a scan, in parallel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "calibrate.h"
#include "records.h"
#include "scan_options.h"
#include "vcf_input.h"
#include "window_plan.h"
#include "workpool.h"

namespace qz {

// A hotspot a window found. start and end are BED coordinates (bp, 0-based
// start, half-open end). The analysis puts the SNP at POS P at P/1000 kb,
// the end of its base on the BED axis, so a grid point of x kb is the BED
// coordinate x * 1000 and a hotspot from x to y kb is [x * 1000, y * 1000):
// (y - x) * 1000 bp, the bases POS x * 1000 + 1 to y * 1000.
struct WindowCall {
  long long start = 0, end = 0;
  int rateInd = 0;     // trial-rate index of its rate
  double gain = 0;
  bool owned = false;  // its midpoint lies in the window's core
  double pValue = -1;  // calibrated p-value, or -1 without calibration
};

// The calibration of a window's analysis.
struct WindowCalibration {
  std::string nullKey;      // the null set's bins (NullKey::Text)
  int numNull = 0;          // null data sets
  double q50 = 0, q95 = 0, q99 = 0;  // quantiles of their first-iteration gains
  double threshold = 0;     // the gain threshold the analysis used
  double fprThreshold = -1; // the threshold of --fpr, or -1
  double nullRate = 0;      // the null sets' simulated rate, per kb
  ModelCheck check;         // the window among its null data sets
};

struct WindowResult {
  bool ok = false;
  std::string reason;      // why the analysis failed
  int selected = 0;        // SNPs that passed -F
  int bkRateInd = -1;      // background rate (the refit, when the scan refits it)
  int searchBkRateInd = -1;  // the background of the search itself, as Quenzar's
  int wholeRateInd = -1;   // best uniform rate of the whole window
  std::vector<WindowCall> calls;  // every accepted hotspot, in order of acceptance
  bool haveFirstBest = false;     // the first iteration's best candidate
  WindowCall firstBest;
  double seconds = 0;
  // The positions (bp) in the window's core at which the genetic map gives a
  // value: the SNPs the analysis selected, or all of the window's SNPs when
  // its analysis failed.
  std::vector<long long> mapSnps;
  bool calibrated = false;
  WindowCalibration cal;
};

// The sample and positions of a window as the analysis reads them: per
// haplotype (sequence s, site k at s * numSnp + k, ploidy flag 1) or per
// individual (ploidy flag 2), characters '0', '1', '2', '?'; positions in
// kb (bp / 1000).
void WindowInput(const Stretch& s, const WindowPlan& w, Sequ& raw, Loci& loci);

// Analyses one window with the table for its sample size; with
// firstIterationOnly the search stops after its first choice. With
// refitBackground the window's background (bkRateInd) is refitted over every
// grid block outside its accepted hotspots once the search ends
// (RegionSettings::refitBackground); the hotspots are the same either way.
// With a pool the window's own work is shared among its threads (the same
// result).
WindowResult AnalyseWindow(const Stretch& s, const WindowPlan& w, const LikTable& table,
                           const RunOptions& run, bool firstIterationOnly = false,
                           bool refitBackground = false, WorkPool* pool = nullptr);

// A window's one-rate fit alone (the result's wholeRateInd; no search, no
// calls): all its null set's key needs.
WindowResult WindowOneRateFit(const Stretch& s, const WindowPlan& w, const LikTable& table,
                              const RunOptions& run);

// The fraction of missing characters of a window's sample.
double MissingFraction(const Stretch& s, const WindowPlan& w);

// The BED interval of a grid range [x, y] kb.
void GridToBed(double xKb, double yKb, long long& start, long long& end);
// The grid range [x, y] of a BED interval of GridToBed, in bp (x * 1000 and
// y * 1000): the span a hotspot's rate covers.
void BedToGridBp(long long start, long long end, long long& xBp, long long& yBp);

// Runs work(k) for k = 0 .. count-1 on up to threads threads, the lowest k
// first; after each, progress(done) is called (from the worker, under a
// lock). When work throws, no further k starts, and the first exception is
// thrown to the caller once every thread has stopped.
void RunParallel(int count, int threads, const std::function<void(int)>& work,
                 const std::function<void(int)>& progress);

// Runs analyse(k) for every window k on the pool's threads, one window a
// thread, the windows with the most SNPs first (the longest analyses start
// first and the last ones to finish are short); threads with no window left
// help the windows still running (analyse passes the pool on to
// AnalyseWindow). progress(done) is called after each window, under a lock.
void RunWindows(WorkPool& pool, const std::vector<WindowPlan>& windows,
                const std::function<void(int)>& analyse,
                const std::function<void(int)>& progress);

}  // namespace qz
